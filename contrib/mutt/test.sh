#!/bin/sh
# Tests of quibel-edit: usage: test.sh QUIBEL_FORMAT
# Builds reply files as mutt writes them from known parts, runs quibel-edit
# on them and checks each part: the quoted block as quibel-format gives it,
# everything else byte for byte.
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../test_lib.sh"
EDIT=$HERE/quibel-edit
# A folder name with a blank, as a mailer's temporary folder may have.
DIR="$WORK/mail tmp"
mkdir "$DIR"
cd "$WORK"
OPTIONS='--no-marker --no-paragraph --indent --limit=72'

mode() {  # mode FILE: the permission bits as ls shows them
  # shellcheck disable=SC2012
  ls -l "$1" | cut -c1-10
}
fresh() {  # fresh NAME: the file NAME in an empty mail folder
  rm -rf "$DIR"
  mkdir "$DIR"
  file="$DIR/$1"
}
only_file_left() {  # no temporary file beside it
  [ "$(ls -A "$DIR")" = "$(basename "$file")" ]
}

# The parts of a reply.
cat >headers.txt <<'EOF'
From: Taro Tanaka <tanaka@example.org>
To: Hanako Yamada <yamada@example.org>
Subject: Re: =?UTF-8?B?5omT44Gh5ZCI44KP44Gb?=
In-Reply-To: <20261201.123456@example.org>
References: <20261130.000001@example.org>
 <20261201.123456@example.org>

EOF
cat >attribution.txt <<'EOF'
On Tue, Dec 01, 2026 at 10:00:00AM +0900, Hanako Yamada wrote:
EOF
cat >quote.txt <<'EOF'
> 山田です。
> 
> 来週の打ち合わせですが、会議室の予約がまだ取れていません。火曜日の午後
> か水曜日の午前であれば空いているようです。
> どちらがよろしいでしょうか。
> 議題は次の二つです。
> 1. 会議室の予約
> 2. 資料の送付
> 手順は unix
> mail の設定と同じです。
>
> > 資料は前日までにお送りします。よろしくお願いいたします。長い行がここに続いて
> > います。
EOF
cat >rest.txt <<'EOF'

Tuesday is fine.
> this line is quoted but comes after my own text

-- 
田中太郎
> not a quote: part of the signature
EOF
# The quote as the filter gives it: by default with the structure kept, the
# list line for line and the English words joined with a blank; with
# QUIBEL_EDIT_SMART=0 reflowed plainly.
# shellcheck disable=SC2086
"$QF" --smart $OPTIONS quote.txt >quote-expected.txt
# shellcheck disable=SC2086
"$QF" --no-smart $OPTIONS quote.txt >quote-plain.txt
smart_differs() {
  ! cmp -s quote-expected.txt quote-plain.txt &&
    grep -E '^> +1\. 会議室の予約$' quote-expected.txt >/dev/null &&
    grep -F 'unix mail' quote-expected.txt >/dev/null &&
    ! grep -F 'unix mail' quote-plain.txt >/dev/null
}
check "the sample quote reads differently with --smart and without" smart_differs

# reply_case NAME PARTS...: the reply made of PARTS, reformatted; the quote
# as QUOTE_EXPECTED (default quote-expected.txt) holds it.
reply_case() {
  fresh "$1"
  shift
  cat "$@" >"$file"
  chmod 640 "$file"
  QUIBEL_FORMAT=$QF QUIBEL_EDIT_NO_EDITOR=1 "$EDIT" "$file" || return 1
  for part in "$@"; do
    if [ "$part" = quote.txt ]; then cat "${QUOTE_EXPECTED:-quote-expected.txt}"; else cat "$part"; fi
  done >expected.txt
  same expected.txt "$file" && [ "$(mode "$file")" = "-rw-r-----" ] && only_file_left
}
check "edit_headers: headers, attribution and signature kept, quote reformatted" \
  reply_case with-headers headers.txt attribution.txt quote.txt rest.txt
check "no headers: attribution and signature kept, quote reformatted" \
  reply_case no-headers attribution.txt quote.txt rest.txt
check "quote on the first line" reply_case quote-first quote.txt rest.txt
check "headers and quote only" reply_case headers-quote headers.txt quote.txt

# The structure-keeping mode turned off, by its variable or by an option.
smart_off() {  # smart_off QUIBEL_EDIT_SMART QUIBEL_EDIT_OPTIONS
  QUIBEL_EDIT_SMART=$1 QUIBEL_EDIT_OPTIONS=$2 QUOTE_EXPECTED=quote-plain.txt \
    reply_case smart-off headers.txt attribution.txt quote.txt rest.txt
}
check "QUIBEL_EDIT_SMART=0: the quote reflowed plainly" smart_off 0 "$OPTIONS"
check "--no-smart in QUIBEL_EDIT_OPTIONS wins over the default" smart_off '' "$OPTIONS --no-smart"
smart_on_by_option() {
  QUIBEL_EDIT_SMART=0 QUIBEL_EDIT_OPTIONS="--smart $OPTIONS" \
    reply_case smart-option attribution.txt quote.txt rest.txt
}
check "--smart in QUIBEL_EDIT_OPTIONS wins over QUIBEL_EDIT_SMART=0" smart_on_by_option

# Nothing quoted: the file is not replaced.
nothing_quoted() {
  fresh plain
  cat headers.txt attribution.txt >"$file"
  ls -i "$file" >inode-before.txt
  QUIBEL_FORMAT=$QF QUIBEL_EDIT_NO_EDITOR=1 "$EDIT" "$file" || return 1
  ls -i "$file" >inode-after.txt
  cat headers.txt attribution.txt >expected.txt
  same expected.txt "$file" && same inode-before.txt inode-after.txt
}
check "nothing quoted: file left in place" nothing_quoted

# A failing quibel-format leaves the file as it was, and no temporary file.
failure() {  # failure PROGRAM OPTIONS
  fresh failing
  cat headers.txt attribution.txt quote.txt rest.txt >"$file"
  cp "$file" before.txt
  status=0
  QUIBEL_FORMAT=$1 QUIBEL_EDIT_OPTIONS=$2 QUIBEL_EDIT_NO_EDITOR=1 \
    "$EDIT" "$file" 2>message.txt || status=$?
  [ "$status" -eq 1 ] && same before.txt "$file" &&
    grep -F 'left as it was' message.txt >/dev/null && only_file_left
}
check "bad option (--limit=x): file untouched" failure "$QF" --limit=x
check "missing quibel-format: file untouched" failure "$WORK/no-such-program" ''
printf '#!/bin/sh\nprintf "> half a result"\nkill -9 $$\n' >killed.sh
chmod +x killed.sh
check "quibel-format killed halfway: file untouched" failure "$WORK/killed.sh" ''
bad_smart_value() {
  fresh bad-smart
  cat attribution.txt quote.txt >"$file"
  cp "$file" before.txt
  status=0
  QUIBEL_FORMAT=$QF QUIBEL_EDIT_SMART=yes QUIBEL_EDIT_NO_EDITOR=1 \
    "$EDIT" "$file" 2>message.txt || status=$?
  [ "$status" -eq 1 ] && same before.txt "$file" &&
    grep -F "QUIBEL_EDIT_SMART is 1 or 0, not 'yes'" message.txt >/dev/null && only_file_left
}
check "QUIBEL_EDIT_SMART=yes: said, file untouched" bad_smart_value


# The editor runs on the reformatted file, and after a failure too.
editor_runs() {  # editor_runs OPTIONS EXPECTED
  fresh edited
  cat attribution.txt quote.txt rest.txt >"$file"
  cat >editor.sh <<'EOF'
#!/bin/sh
printf '%s\n' "$@" >"$EDITOR_LOG"
cat "$2" >>"$EDITOR_LOG"
exit 7
EOF
  chmod +x editor.sh
  status=0
  EDITOR_LOG=$WORK/editor.log QUIBEL_FORMAT=$QF QUIBEL_EDIT_OPTIONS=$1 \
    VISUAL="$WORK/editor.sh --an-option" "$EDIT" "$file" 2>/dev/null || status=$?
  { echo --an-option; echo "$file"; cat attribution.txt "$2" rest.txt; } >expected.txt
  [ "$status" -eq 7 ] && same expected.txt editor.log
}
check "editor (VISUAL with an option) runs on the result" editor_runs "$OPTIONS" quote-expected.txt
check "editor runs after a failure, on the file as it was" editor_runs --limit=x quote.txt

usage() {  # usage ARGUMENTS...: bad usage, exit 2
  status=0
  "$EDIT" "$@" 2>/dev/null || status=$?
  [ "$status" -eq 2 ]
}
check "usage: no file" usage
check "usage: two files" usage "$WORK/headers.txt" "$WORK/quote.txt"
check "usage: a missing file" usage "$WORK/no-such-file"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
