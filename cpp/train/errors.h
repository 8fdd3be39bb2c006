#pragma once

// The fixed failure texts of the file readers (the battle file scanner, the
// sampler's workers, the trajectory reader), each written once. Callers and
// tests match them exactly, so a text never changes; a reader adds the file,
// record or cause around it.

#include <cstddef>
#include <cstdint>

namespace Train {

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
};
static_assert(sizeof error_texts / sizeof *error_texts ==
              static_cast<std::size_t>(Error::only_no_team_trajectories) + 1);
}  // namespace detail

constexpr const char *message(Error e) { return detail::error_texts[static_cast<std::size_t>(e)]; }

}  // namespace Train
