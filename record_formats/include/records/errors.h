#pragma once

// Every failure cause of the file readers (the battle file scanner, the
// record parser, the indexer, the sampler's workers, the trajectory reader),
// one code each, with its fixed text and the name Python sees as the
// exception's `code`. Callers and tests match the texts exactly, so a text
// never changes; a reader adds the file, record or numbers around it (the
// causes after only_no_team_trajectories always carry numbers, and their
// texts say what the cause is).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace records {

enum class Error : std::uint8_t {
  bad_offset_read,
  bad_frame_count_read,
  bad_battle_buffer_read,
  bad_offset_length,
  bad_path_index,
  unable_to_open_file,
  failed_to_open_file,
  no_record_passes_the_filters,
  no_records_to_sample_from,
  unable_to_start_worker_thread,
  bad_trajectory_read,
  only_no_team_trajectories,
  record_shorter_than_header,
  record_size_below_smallest,
  record_size_beyond_bytes_given,
  record_size_above_limit,
  update_with_too_many_choices,
  update_overruns_record,
  frame_count_disagrees,
  file_too_large_to_index,
  record_offset_beyond_32_bits,
  turn_past_record_updates,
};

namespace detail {
inline constexpr const char *error_texts[] = {
    "bad offset read",
    "bad frame count read",
    "bad battle buffer read",
    "bad offset length",
    "bad path index",
    "unable to open file",
    "Failed to open file",
    "no record passes the filters",
    "no records to sample from",
    "unable to start worker thread",
    "Bad trajectory read",
    "Only NoTeam trajectories are supported",
    "record shorter than its header",
    "record size below the smallest record",
    "record size beyond the bytes given",
    "record size above the limit",
    "update with more choices than a player can have",
    "update overruns the record",
    "header frame count disagrees with the updates",
    "file too large to index",
    "record offset does not fit in 32 bits",
    "is past the record's updates as read",
};
inline constexpr const char *error_names[] = {
    "bad_offset_read",
    "bad_frame_count_read",
    "bad_battle_buffer_read",
    "bad_offset_length",
    "bad_path_index",
    "unable_to_open_file",
    "failed_to_open_file",
    "no_record_passes_the_filters",
    "no_records_to_sample_from",
    "unable_to_start_worker_thread",
    "bad_trajectory_read",
    "only_no_team_trajectories",
    "record_shorter_than_header",
    "record_size_below_smallest",
    "record_size_beyond_bytes_given",
    "record_size_above_limit",
    "update_with_too_many_choices",
    "update_overruns_record",
    "frame_count_disagrees",
    "file_too_large_to_index",
    "record_offset_beyond_32_bits",
    "turn_past_record_updates",
};
constexpr std::size_t error_count = static_cast<std::size_t>(Error::turn_past_record_updates) + 1;
static_assert(sizeof error_texts / sizeof *error_texts == error_count);
static_assert(sizeof error_names / sizeof *error_names == error_count);
}  // namespace detail

constexpr const char *message(Error e) { return detail::error_texts[static_cast<std::size_t>(e)]; }
constexpr const char *name(Error e) { return detail::error_names[static_cast<std::size_t>(e)]; }

// A reader's failure: the cause's code beside the whole message.
struct Failure : std::runtime_error {
  Error code;
  Failure(Error e, const std::string &what) : std::runtime_error(what), code(e) {}
};

}  // namespace records
