# Sourced by the integration tests: `. test_lib.sh "$@"` with the path of
# the built quibel-format as the one argument. Sets QF (its absolute path)
# and WORK (a fresh folder, removed at exit, made the current one), and
# gives check and same.

# The repository's examples, for make_replies (HERE: the caller's folder).
QF_EXAMPLES=$HERE/../../examples

if [ $# -ne 1 ]; then
  echo "usage: $0 QUIBEL_FORMAT" >&2
  exit 2
fi
case $1 in
  /*) QF=$1 ;;
  *) QF=$(pwd)/$1 ;;
esac
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

passed=0
failed=0
check() {  # check NAME COMMAND...: one test case
  name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok - $name"
  else
    failed=$((failed + 1))
    echo "FAILED - $name"
  fi
}
same() {  # same FILE FILE: byte for byte, a diff when not
  cmp -s "$1" "$2" || { diff "$1" "$2" | head -20; false; }
}

# make_replies: reply.txt, a UTF-8 reply with LF line ends, a wrapped quote,
# two levels and a signature, and reply-sjis.txt, the same in Shift-JIS with
# CR LF line ends, in the current folder.
make_replies() {
  cp "$QF_EXAMPLES/reply-lf.txt" reply.txt
  iconv -f UTF-8 -t CP932 reply.txt | awk '{ printf "%s\r\n", $0 }' >reply-sjis.txt
}
