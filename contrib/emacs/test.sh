#!/bin/sh
# Tests of quibel.el: usage: test.sh QUIBEL_FORMAT
# Byte-compiles quibel.el with warnings as errors, then runs the ERT tests
# of quibel-tests.el in Emacs (QUIBEL_TEST_EMACS, default emacs) against the
# filter's own results on the same files.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: $0 QUIBEL_FORMAT" >&2
  exit 2
fi
case $1 in
  /*) QF=$1 ;;
  *) QF=$(pwd)/$1 ;;
esac
HERE=$(cd "$(dirname "$0")" && pwd)
EMACS_PROGRAM=${QUIBEL_TEST_EMACS:-emacs}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# A reply with a wrapped quote, two levels and a signature.
cat >reply.txt <<'EOF'
鈴木さん

> 先日お送りしたファイルは届いていますでしょうか。念のため、もう一度添付い
たします。
>> ファイルは昨日受け取りました。中身を確認してから返事をします。
>> 少々お待ちください。

　ありがとうございます。確認が終わりましたらご連絡ください。
-- 
田中
EOF
# The same reply in Shift-JIS with CR LF line ends.
iconv -f UTF-8 -t CP932 reply.txt | awk '{ printf "%s\r\n", $0 }' >reply-sjis.txt

# What the filter gives on the same bytes.
"$QF" --encoding=utf-8 --unwrap --limit=40 reply.txt >expected-whole.txt
"$QF" --encoding=sjis --unwrap --limit=40 reply-sjis.txt >expected-whole-sjis.txt
sed -n '3,6p' reply-sjis.txt >part.txt
{
  sed -n '1,2p' reply-sjis.txt
  "$QF" --encoding=sjis --no-marker --limit=30 part.txt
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
