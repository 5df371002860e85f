#!/usr/bin/env bash
# Runs scripts/lint over a repository of its own with one source: a clean source passes, and a
# misformatted one or a clang-tidy finding each fail the check and name the file.
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/quillo-lint-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/scripts"
cp "$source_dir/scripts/lint" "$work/scripts/"
cp "$source_dir/.clang-format" "$source_dir/.clang-tidy" "$work/"
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(lint_sample CXX)
add_executable(sample sample.cpp)
CMAKE
git -C "$work" init -q

# expect_lint <exit status> <text the output must hold> <source>
expect_lint() {
    printf '%s\n' "$3" >"$work/sample.cpp"
    local status=0
    output=$("$work/scripts/lint" -j 1 2>&1) || status=$?
    if [ "$status" -ne "$1" ] || ! grep -qF -- "$2" <<<"$output"; then
        printf 'scripts/lint exited %s, expected %s with "%s", on:\n%s\nIt printed:\n%s\n' \
            "$status" "$1" "$2" "$3" "$output" >&2
        exit 1
    fi
}

expect_lint 0 "clang-tidy clean" 'int main() {
    return 0;
}'
expect_lint 1 "sample.cpp" 'int main( ){return 0;}'
expect_lint 1 "bugprone-lambda-function-name" '#include <cstdio>

int main() {
    auto report = [] { std::puts(__func__); };
    report();
    return 0;
}'
echo "lint: passes a clean source, fails a misformatted one and a clang-tidy finding"
