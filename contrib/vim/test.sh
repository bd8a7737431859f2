#!/bin/sh
# Tests of the :Quibel command: usage: test.sh QUIBEL_FORMAT
# Runs Vim (QUIBEL_TEST_VIM, default vim) in Ex mode on real files and
# compares what it writes with what quibel-format gives on the same bytes.
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../test_lib.sh"
VIM_PROGRAM=${QUIBEL_TEST_VIM:-vim}
cd "$WORK"


# run_vim SCRIPT FILE [OPTIONS]: opens FILE (with ++OPTIONS as in
# ":edit ++enc=cp932 FILE"), then runs the Ex commands in SCRIPT. Vim tries
# neither Shift-JIS nor CR LF on its own here, so a result read back without
# the buffer's encoding and line ends would show. Setting 'undolevels'
# closes the undo block of the reload, as typing the next command would.
run_vim() {
  "$VIM_PROGRAM" -es -N -u NONE -i NONE \
    --cmd 'set encoding=utf-8 fileencodings=ucs-bom,utf-8,latin1 fileformats=unix' \
    --cmd "set runtimepath^=$HERE" \
    --cmd "let g:quibel_format = '$QF'" \
    --cmd 'runtime plugin/quibel.vim' \
    -c "edit! ${3:-} %" -c 'let &undolevels = &undolevels' \
    -S "$1" "$2" </dev/null >vim.log 2>&1 ||
    { cat vim.log; return 1; }
}

make_replies

# The filter on the whole buffer, then one undo; the buffer's encoding and
# format are written out with the text.
cat >whole.vim <<'EOF'
Quibel --unwrap --limit=40
call writefile([&fileencoding, &fileformat, v:errmsg], 'state.txt')
write! filtered.txt
undo
write! undone.txt
qall!
EOF

whole_buffer() {  # whole_buffer FILE ENCODING FENC FF [OPTIONS]
  rm -f state.txt filtered.txt undone.txt
  run_vim whole.vim "$1" "${5:-}" || return 1
  "$QF" --encoding="$2" --smart --unwrap --limit=40 "$1" >expected.txt || return 1
  printf '%s\n%s\n\n' "$3" "$4" >state-expected.txt
  same state-expected.txt state.txt && same expected.txt filtered.txt &&
    same "$1" undone.txt
}
check "UTF-8 LF buffer: result as the filter's, one undo" \
  whole_buffer reply.txt utf-8 utf-8 unix
check "CP932 CR LF buffer: encoding and line ends kept, one undo" \
  whole_buffer reply-sjis.txt sjis cp932 dos '++enc=cp932 ++ff=dos'

# A range: the lines around it stay as they were.
range_only() {
  cat >range.vim <<'EOF'
3,6Quibel --no-marker --limit=30
write! filtered.txt
qall!
EOF
  run_vim range.vim reply-sjis.txt '++enc=cp932 ++ff=dos' || return 1
  sed -n '3,6p' reply-sjis.txt >part.txt
  {
    sed -n '1,2p' reply-sjis.txt
    "$QF" --encoding=sjis --smart --no-marker --limit=30 part.txt
    sed -n '7,$p' reply-sjis.txt
  } >expected.txt
  same expected.txt filtered.txt
}
check "range: only its lines are reformatted" range_only

# The structure-keeping mode is the default; g:quibel_smart = 0 or
# --no-smart on the command turns it off. SETUP is an Ex command run first.
smart_setting() {  # smart_setting SETUP ARGUMENTS SMART_OPTION
  printf '%s\nQuibel %s --unwrap --limit=40\nwrite! filtered.txt\nqall!\n' "$1" "$2" >smart.vim
  run_vim smart.vim reply.txt || return 1
  "$QF" --smart --unwrap --limit=40 reply.txt >smart.txt &&
    "$QF" --no-smart --unwrap --limit=40 reply.txt >plain.txt || return 1
  # The sample reads differently in the two modes, or the case shows nothing.
  ! cmp -s smart.txt plain.txt || { echo "same with and without --smart"; return 1; }
  "$QF" "$3" --unwrap --limit=40 reply.txt >expected.txt && same expected.txt filtered.txt
}
check "default: --smart" smart_setting '' '' --smart
check "g:quibel_smart = 0: --no-smart" smart_setting 'let g:quibel_smart = 0' '' --no-smart
check "--no-smart on the command wins over the default" smart_setting '' --no-smart --no-smart
check "--smart on the command wins over g:quibel_smart = 0" \
  smart_setting 'let g:quibel_smart = 0' --smart --smart

# Completion of the command's options.
completion() {
  cat >complete.vim <<'EOF'
call writefile([join(getcompletion('Quibel --sm', 'cmdline')),
      \ join(getcompletion('Quibel --unwrap --no-s', 'cmdline'))], 'completion.txt')
qall!
EOF
  run_vim complete.vim reply.txt || return 1
  printf '%s\n' --smart --no-smart >expected.txt
  same expected.txt completion.txt
}
check "completion: --smart and --no-smart" completion

# A "~" at the start of a file name is the home folder (HOME here), in the
# options of the command, in g:quibel_options and in g:quibel_format.
home_expanded() {  # home_expanded SETUP ARGUMENTS
  mkdir -p home/bin
  printf '%s\n' '-- ' '山本一郎' >home/sig.txt
  ln -sf "$QF" home/bin/qf
  printf '%s\nQuibel %s --limit=40\nwrite! filtered.txt\nqall!\n' "$1" "$2" >home.vim
  HOME=$WORK/home run_vim home.vim reply.txt || return 1
  "$QF" --smart --signature="$WORK/home/sig.txt" --limit=40 reply.txt >expected.txt &&
    grep -F '山本一郎' expected.txt >/dev/null && same expected.txt filtered.txt
}
check "~ in --signature=FILE" home_expanded '' '--signature=~/sig.txt'
check "~ in --signature FILE" home_expanded '' '--signature ~/sig.txt'
check "~ in g:quibel_options and g:quibel_format" home_expanded \
  "let g:quibel_options = ['--signature=~/sig.txt'] | let g:quibel_format = '~/bin/qf'" ''

# A failing run leaves the buffer as it was and shows the filter's message.
failure() {
  cat >fail.vim <<'EOF'
silent! Quibel --limit=x
call writefile([v:errmsg], 'error.txt')
write! filtered.txt
qall!
EOF
  run_vim fail.vim reply-sjis.txt '++enc=cp932 ++ff=dos' || return 1
  "$QF" --limit=x reply-sjis.txt >/dev/null 2>message.txt && return 1
  same reply-sjis.txt filtered.txt &&
    grep -F "Quibel: $(head -n 1 message.txt)" error.txt >/dev/null
}
check "failing filter (--limit=x): buffer untouched, message shown" failure

# A character the file's encoding cannot hold stops the run before the
# filter sees a replacement character.
unencodable() {
  cat >unencodable.vim <<'EOF'
call setline(1, "鈴木さん \U1F600")
let g:before = getline(1, '$')
silent! Quibel
call writefile([v:errmsg, g:before ==# getline(1, '$') ? 'same' : 'changed'], 'error.txt')
qall!
EOF
  run_vim unencodable.vim reply-sjis.txt '++enc=cp932 ++ff=dos' || return 1
  grep -F 'same' error.txt >/dev/null && grep -F 'E513' error.txt >/dev/null
}
check "character outside CP932: buffer untouched, conversion error shown" unencodable

# g:quibel_format naming a program that is not there.
missing_program() {
  cat >missing.vim <<'EOF'
let g:quibel_format = 'quibel-format-that-is-not-there'
silent! Quibel
call writefile([v:errmsg], 'error.txt')
write! filtered.txt
qall!
EOF
  run_vim missing.vim reply.txt || return 1
  same reply.txt filtered.txt && grep -F 'Quibel:' error.txt >/dev/null
}
check "missing program: buffer untouched, error shown" missing_program

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
