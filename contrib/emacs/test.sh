#!/bin/sh
# Tests of quibel.el: usage: test.sh QUIBEL_FORMAT
# Byte-compiles quibel.el with warnings as errors, then runs the ERT tests
# of quibel-tests.el in Emacs (QUIBEL_TEST_EMACS, default emacs) against the
# filter's own results on the same files.
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../test_lib.sh"
EMACS_PROGRAM=${QUIBEL_TEST_EMACS:-emacs}
cd "$WORK"

make_replies

# What the filter gives on the same bytes: with the structure kept (the
# default) and without.
"$QF" --encoding=utf-8 --smart --unwrap --limit=40 reply.txt >expected-whole.txt
"$QF" --encoding=sjis --smart --unwrap --limit=40 reply-sjis.txt >expected-whole-sjis.txt
"$QF" --encoding=utf-8 --no-smart --unwrap --limit=40 reply.txt >expected-whole-plain.txt
if cmp -s expected-whole.txt expected-whole-plain.txt; then
  echo "FAILED - reply.txt reads the same with --smart and without" >&2
  exit 1
fi
sed -n '3,6p' reply-sjis.txt >part.txt
{
  sed -n '1,2p' reply-sjis.txt
  "$QF" --encoding=sjis --smart --no-marker --limit=30 part.txt
  sed -n '7,$p' reply-sjis.txt
} >expected-range-sjis.txt
if "$QF" --limit=x reply.txt >/dev/null 2>message-limit.txt; then
  echo "FAILED - $QF accepts --limit=x" >&2
  exit 1
fi

# Compiled in a copy, so that no .elc lands beside the source.
mkdir lisp
cp "$HERE/quibel.el" lisp/
"$EMACS_PROGRAM" --batch -Q --eval '(setq byte-compile-error-on-warn t)' \
  -f batch-byte-compile lisp/quibel.el
echo "ok - quibel.el byte-compiles without warnings"

QUIBEL_FORMAT=$QF QUIBEL_TEST_DIR=$WORK \
  "$EMACS_PROGRAM" --batch -Q -L lisp -l "$HERE/quibel-tests.el" \
  -f ert-run-tests-batch-and-exit
