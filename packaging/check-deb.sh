#!/usr/bin/env bash
# Checks the .debs that `make deb` built, gen and python3-gen: their
# contents and modes, lintian (no error, no warning), and, as root, that
# apt-get installs them, that they run, and that purging them leaves
# nothing behind.
# Usage: packaging/check-deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
deb=$(ls "$build"/gen_*.deb)
pydeb=$(ls "$build"/python3-gen_*.deb)

# contents DEB WANT: the files of DEB are WANT, owned by root, 0755 for
# programs and directories and 0644 for the rest.
contents() {
  echo "== $1"
  dpkg-deb -c "$1"
  local got owners modes
  got=$(dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sort)
  if [ "$got" != "$2" ]; then
    echo "unexpected package contents:" >&2
    diff <(echo "$2") <(echo "$got") >&2 || true
    exit 1
  fi
  owners=$(dpkg-deb -c "$1" | awk '{ print $2 }' | sort -u)
  [ "$owners" = "root/root" ] || { echo "files not owned by root: $owners" >&2; exit 1; }
  modes=$(dpkg-deb -c "$1" | awk '{ print substr($1, 1, 1) == "d" || $6 ~ /bin\// ? "0755 " $1 : "0644 " $1 }' |
    awk '$1 == "0755" && $2 !~ /^[d-]rwxr-xr-x$/ || $1 == "0644" && $2 != "-rw-r--r--"')
  [ -z "$modes" ] || { echo "unexpected modes (built under a umask?): $modes" >&2; exit 1; }
}

contents "$deb" "./usr/bin/gen
./usr/bin/ungen
./usr/share/bash-completion/completions/ungen
./usr/share/doc/gen/changelog.gz
./usr/share/doc/gen/copyright
./usr/share/fish/vendor_completions.d/ungen.fish
./usr/share/man/man1/gen.1.gz
./usr/share/man/man1/ungen.1.gz
./usr/share/zsh/vendor-completions/_ungen"
module=$(dpkg-deb -c "$pydeb" | awk '{ print $6 }' | grep '/gen\.cpython-.*\.so$')
contents "$pydeb" "$(printf '%s\n' "$module" ./usr/lib/python3/dist-packages/gen.pyi \
  ./usr/share/doc/python3-gen/changelog.gz ./usr/share/doc/python3-gen/copyright | sort)"
for page in gen ungen; do
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/man/man1/$page.1.gz" | gzip -t
done

echo "== lintian"
lintian --tag-display-limit 0 "$deb" "$pydeb" | tee "$build/lintian.txt" || true
if grep -q '^[EW]:' "$build/lintian.txt"; then
  echo "lintian reports errors or warnings" >&2
  exit 1
fi

if [ "$(id -u)" != 0 ]; then
  echo "== not root: install and removal not tried"
  exit 0
fi
for p in gen python3-gen; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    echo "== a package named $p is installed already: install and removal not tried"
    exit 0
  fi
done
purge() { DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq gen python3-gen > /dev/null; }
echo "== install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" "$pydeb" > /dev/null
trap 'purge 2>&1 || true' EXIT
listed=$(dpkg -L gen python3-gen)
dir=$(mktemp -d)
printf 'hello' > "$dir/flag"
# At a fixed second: at some seconds the crypt of so short a flag also
# reads as a run of fewer rounds that other seconds of the day make, and
# ungen then rightly calls it ambiguous (one run in a few thousand).
(cd "$dir" && TZ=UTC faketime -f '2023-11-14 22:13:20' /usr/bin/gen > /dev/null &&
  touch -d @1700000000 crypt && [ "$(/usr/bin/ungen -v)" = hello ])
# Debian's own interpreter finds the module with no PYTHONPATH.
env -u PYTHONPATH /usr/bin/python3 -c 'import gen; assert gen.restore(gen.encode(b"hi!", 7), second=7).bytes == b"hi!"'
rm -rf "$dir"
echo "== remove"
purge
trap - EXIT
for f in $listed; do
  case $f in /usr/bin/*|/usr/share/doc/gen*|/usr/share/doc/python3-gen*|/usr/share/man/man1/gen.1.gz|\
              /usr/share/man/man1/ungen.1.gz|/usr/share/*/ungen|/usr/share/*/_ungen|/usr/share/*/ungen.fish|\
              /usr/lib/python3/dist-packages/gen*)
    [ ! -e "$f" ] || { echo "left behind: $f" >&2; exit 1; } ;;
  esac
done
echo "== packages checked"
