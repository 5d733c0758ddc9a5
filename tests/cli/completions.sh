#!/usr/bin/env bash
# The shell completions of ungen: each shell parses its file, and fish and
# bash offer the options and the C libraries that the built ungen lists.
# Usage: tests/cli/completions.sh UNGEN SOURCE_DIR
set -euo pipefail
ungen=$1
src=$2
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
ln -s "$ungen" "$bin/ungen"
export PATH="$bin:$PATH"
fail() { echo "FAIL: $*" >&2; exit 1; }

zsh -n "$src/packaging/ungen.zsh-completion" || fail "zsh cannot parse _ungen"
bash -n "$src/packaging/ungen.bash-completion" || fail "bash cannot parse the completion"

fish_offers() {
  fish -c "source '$src/packaging/ungen.fish-completion'; complete -C '$1'" | cut -f1
}
[ "$(fish_offers 'ungen --li')" = "--libc" ] || fail "fish: --li does not give --libc"
[ "$(fish_offers 'ungen --libc m' | sort | tr '\n' ' ')" = "macos msvc musl " ] ||
  fail "fish: --libc m gives '$(fish_offers 'ungen --libc m')'"
fish_offers 'ungen --libc=glibc,ne' | grep -qx -- '--libc=glibc,netbsd' || fail "fish: no list after a comma"
fish_offers 'ungen --js' | grep -qx -- '--json' || fail "fish: --js does not give --json"

# bash, where bash-completion is installed: its helpers drive _ungen.
if [ -r /usr/share/bash-completion/bash_completion ]; then
  got=$(bash -c "source /usr/share/bash-completion/bash_completion
    source '$src/packaging/ungen.bash-completion'
    COMP_WORDS=(ungen --libc glibc,m); COMP_CWORD=2; COMP_LINE='ungen --libc glibc,m'
    COMP_POINT=\${#COMP_LINE}; _ungen ungen glibc,m --libc 2>/dev/null; printf '%s\n' \"\${COMPREPLY[@]}\"" | sort | tr '\n' ' ')
  [ "$got" = "glibc,macos glibc,msvc glibc,musl " ] || fail "bash: --libc glibc,m gives '$got'"
fi
echo "completions: ok"
