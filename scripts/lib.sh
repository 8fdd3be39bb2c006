# Shared by the scripts: progress lines and Debian packages. Source it after
# setting SCRIPT to the name the lines start with.

say() { echo "$SCRIPT: $*"; }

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
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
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
