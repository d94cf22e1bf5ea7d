#!/usr/bin/env bash
# Installs what the tests need, builds and runs every test: a plain optimised build,
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/setup.sh test

echo "== release build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVRAK_TESTS=ON -DTOVRAK_BENCH=ON
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== address and undefined-behaviour sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRAK_TESTS=ON \
      -DTOVRAK_SANITIZE=address,undefined
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== thread sanitizer: one instance used from the audio and the main thread at once"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRAK_TESTS=ON \
      -DTOVRAK_SANITIZE=thread
cmake --build build-tsan --target Tovrak thread_tests editor_tests
# Any report stops the run with exit code 66, which fails the test. The editor's share:
# host values from the audio thread and a worker reaching the controls through the queue.
TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure --no-tests=error \
  -R '^ConcurrentUse\.|^GraphicsCore\.TheQueue|^EditorTest\.(HostValues|AKnobHeld|ARestoreOnAWorker|ASaveOnAWorker)'

echo "== state restore under libFuzzer (about a minute)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRAK_FUZZ=ON
cmake --build build-fuzz --target state_fuzzer
# The fuzzer adds what it finds to its corpus: it works on a copy, the seeds stay as committed.
rm -rf build-fuzz/corpus build-fuzz/findings
cp -r tests/fuzz/corpus build-fuzz/corpus
mkdir -p build-fuzz/findings
# One worker: its exit status is the run's, non-zero on any crash, leak, sanitizer report,
# failed check or timeout; the input that caused it lands in build-fuzz/findings/.
build-fuzz/tests/fuzz/state_fuzzer -max_total_time=60 -timeout=10 \
  -artifact_prefix=build-fuzz/findings/ build-fuzz/corpus
