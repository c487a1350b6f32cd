# Sourced by the check scripts. pinned_tool TOOL MAJOR returns when `TOOL --version` reports
# version MAJOR; otherwise it says which version is installed and exits 77, which CTest counts
# as skipped: another version's checks and layout differ, and would report differences the
# code does not have.
pinned_tool() {
    local tool=$1 expected=$2 version
    version=$("$tool" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p' | head -n1)
    if [[ "$version" != "$expected" ]]; then
        echo "$tool $expected is expected, but ${version:-an unknown version} is installed;" \
             "not checking (install $tool-$expected to check)" >&2
        exit 77
    fi
}
