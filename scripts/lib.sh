# Shared by the scripts: progress lines and Debian packages. Source it after
# setting SCRIPT to the name the lines start with.

say() { echo "$SCRIPT: $*"; }

# build_jobs: parallel compile jobs, one per usable core but no more than
# one per GB of available memory (a C++ compile of the module takes up to
# about 1 GB; more jobs than memory makes the machine thrash).
build_jobs() {
  local cores mem
  cores=$(nproc 2>/dev/null || echo 2)
  mem=$(awk '/^MemAvailable:/ {print int($2 / 1048576)}' /proc/meminfo 2>/dev/null || echo "$cores")
  [ "${mem:-0}" -ge 1 ] || mem=1
  echo $((cores < mem ? cores : mem))
}

# ticking WHAT COMMAND...: runs the command, saying every 15 s that WHAT is
# still going, so a long quiet step does not look hung.
ticking() {
  local what=$1
  shift
  "$@" &
  local pid=$! t=0
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    t=$((t + 1))
    if [ $((t % 15)) = 0 ] && kill -0 "$pid" 2>/dev/null; then say "  still $what ($t s)"; fi
  done
  wait "$pid"
}

# install_packages WHAT PACKAGE...: installs Debian packages that WHAT needs,
# saying so first. As root it runs apt-get itself, otherwise through sudo
# (which may ask for a password); with neither it names the packages and
# fails, installing nothing.
install_packages() {
  local what=$1
  shift
  local sudo=()
  if [ "$(id -u)" != 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "$SCRIPT: $what need the Debian packages $*, which are missing;" \
        "not root and no sudo, so install them (apt-get install $*) and run again" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  say "installing $* from Debian for $what (apt-get${sudo:+ through sudo}, a minute or two)"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # debconf's note that apt-utils is missing says nothing about this install.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" 2>&1 >/dev/null \
    | while IFS= read -r line; do [[ $line == debconf:* ]] || echo "$line" >&2; done
  return "${PIPESTATUS[0]}"
}

fuzzer_works() {
  command -v clang++-14 >/dev/null 2>&1 &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' |
      clang++-14 -fsanitize=fuzzer,address,undefined -x c++ - -o /dev/null >/dev/null 2>&1
}

# clang-14 with libFuzzer and its sanitizer runtimes (libclang-rt-14-dev
# brings 32-bit C and C++ libraries with it).
ensure_fuzzer() {
  fuzzer_works || install_packages "the fuzzers" clang-14 libclang-rt-14-dev
}
