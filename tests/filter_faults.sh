#!/usr/bin/env bash
# The filter against real faults: filter_faults.sh QUIBEL_FORMAT
# Each case states what the user sees and checks that no file changed.
set -uo pipefail
# LeakSanitizer cannot run under strace; the sanitizer build checks leaks elsewhere.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
format="$1"
work="$(mktemp -d)"
cleanup() { mountpoint -q "$work/disk" 2>/dev/null && umount "$work/disk"; rm -rf "$work"; }
trap cleanup EXIT
passed=0 failed=0 skipped=0
check() {  # check NAME COMMAND...: the command must succeed
  local name="$1"; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}
skip() { skipped=$((skipped + 1)); echo "SKIPPED: $1"; }

for i in $(seq 3000); do printf '> 引用の行です。%d\r\n' "$i"; done > "$work/reply.txt"
cp "$work/reply.txt" "$work/reply.orig"

# A read error part-way through the source: exit 1 naming the file, no output.
if command -v strace >/dev/null; then
  strace -f -o /dev/null -P "$work/reply.txt" -e trace=read -e inject=read:error=EIO:when=2 \
    "$format" --encoding=utf-8 "$work/reply.txt" > "$work/out" 2> "$work/err"
  code=$?
  check "read error: exit 1" test "$code" -eq 1
  check "read error: message names the file" grep -q "reply.txt: Input/output error" "$work/err"
  check "read error: nothing written" test ! -s "$work/out"
else
  skip "read error (no strace)"
fi

# An endless input stops at the cap with a message instead of taking all memory.
"$format" /dev/zero > /dev/null 2> "$work/err"
check "endless input: exit 1" test $? -eq 1
check "endless input: says the cap" grep -q "longer than" "$work/err"

# A file over the cap is refused from its size before any byte is read, in
# the words an endless input gets.
truncate -s 1073741825 "$work/huge.txt"
"$format" "$work/huge.txt" > /dev/null 2> "$work/err-huge"
check "file over the cap: exit 1" test $? -eq 1
check "file over the cap: the endless input's words" \
  test "$(sed "s|$work/huge.txt|INPUT|" "$work/err-huge")" = "$(sed 's|/dev/zero|INPUT|' "$work/err")"
if command -v strace >/dev/null; then
  strace -f -o "$work/trace" -P "$work/huge.txt" -e trace=read "$format" "$work/huge.txt" > /dev/null 2>&1
  check "file over the cap: not read" test -z "$(grep 'read(' "$work/trace")"
else
  skip "file over the cap unread (no strace)"
fi
rm -f "$work/huge.txt"

# A full disk under -o: exit 1, the old file kept, no temporary file left.
mkdir "$work/disk"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k tmpfs "$work/disk" 2>/dev/null; then
  printf 'old\r\n' > "$work/disk/out.txt"
  head -c 60000 /dev/zero > "$work/disk/filler" 2>/dev/null
  "$format" --encoding=utf-8 -o "$work/disk/out.txt" "$work/reply.txt" 2> "$work/err"
  check "full disk: exit 1" test $? -eq 1
  check "full disk: says so" grep -q "No space left on device" "$work/err"
  check "full disk: old file kept" test "$(cat "$work/disk/out.txt")" = "$(printf 'old\r')"
  check "full disk: nothing left beside it" test "$(ls -A "$work/disk" | tr '\n' ' ')" = "filler out.txt "
  umount "$work/disk"
else
  skip "full disk (mounting a tmpfs needs root)"
fi

# SIGTERM while -o writes (strace sends it as the finished text is about to
# replace the target): the target as it was, no temporary file beside it.
if command -v strace >/dev/null; then
  printf 'before\n' > "$work/target.txt"
  strace -f -o /dev/null -e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:signal=TERM:error=EINTR \
    "$format" --encoding=utf-8 -o "$work/target.txt" "$work/reply.txt" 2>/dev/null
  code=$?
  check "interrupted: ended by the signal" test "$code" -eq $((128 + 15))
  check "interrupted: target as it was" grep -qx before "$work/target.txt"
  check "interrupted: no temporary file" test -z "$(ls -A "$work" | grep '^\.target')"
else
  skip "interrupted write (no strace)"
fi

# -o /dev/stdout into a log the shell opened for appending: the log keeps
# what it had (and its inode) and the result follows it, as with `cat`.
printf 'earlier\n' > "$work/log.txt"
inode_before="$(stat -c %i "$work/log.txt")"
"$format" --encoding=utf-8 -o /dev/stdout "$work/reply.txt" >> "$work/log.txt"
check "-o /dev/stdout: exit 0" test $? -eq 0
check "-o /dev/stdout: the log is kept" test "$(head -n 1 "$work/log.txt")" = earlier
check "-o /dev/stdout: the result is appended" \
  cmp -s <(tail -n +2 "$work/log.txt") <("$format" --encoding=utf-8 "$work/reply.txt")
check "-o /dev/stdout: the same file" test "$(stat -c %i "$work/log.txt")" = "$inode_before"

# Past the file size limit (SIGXFSZ): exit 1 saying so, the old file kept,
# no temporary file left.
printf 'old\n' > "$work/limited.txt"
(ulimit -f 8; "$format" --encoding=utf-8 -o "$work/limited.txt" "$work/reply.txt" 2> "$work/err")
check "file size limit: exit 1" test $? -eq 1
check "file size limit: says so" grep -q "limited.txt: File too large" "$work/err"
check "file size limit: old file kept" grep -qx old "$work/limited.txt"
check "file size limit: no temporary file" test -z "$(ls -A "$work" | grep '^\.limited')"

# -o onto a file the user may write in a folder that takes no new file: it is
# written in place (the same inode) once the whole result is ready.
if [ "$(id -u)" -ne 0 ]; then
  mkdir "$work/closed" && printf 'old\n' > "$work/closed/out.txt" && chmod 555 "$work/closed"
  inode_before="$(stat -c %i "$work/closed/out.txt")"
  "$format" --encoding=utf-8 -o "$work/closed/out.txt" "$work/reply.txt" 2> "$work/err"
  check "closed folder: exit 0" test $? -eq 0
  check "closed folder: written in place" cmp -s "$work/closed/out.txt" <("$format" --encoding=utf-8 "$work/reply.txt")
  check "closed folder: the same file" test "$(stat -c %i "$work/closed/out.txt")" = "$inode_before"
  chmod 755 "$work/closed"
else
  skip "closed folder (permission bits do not bind root)"
fi

# The rename reaches the disk: the folder is synced after it.
if command -v strace >/dev/null; then
  strace -f -o "$work/trace" -e trace=rename,renameat,renameat2,fsync \
    "$format" --encoding=utf-8 -o "$work/synced.txt" "$work/reply.txt"
  check "folder synced after the rename" \
    test "$(grep -E '^[0-9]+ +(rename|fsync)' "$work/trace" | tail -n 2 | grep -oE 'rename|fsync' | tr '\n' ' ')" = "rename fsync "
else
  skip "folder synced after the rename (no strace)"
fi

# Another user's link in a sticky folder writable by all (as /tmp): -o
# refuses it, naming it and its owner, and neither the link nor the file it
# points to changes.
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  mkdir "$work/shared" && chmod 1777 "$work/shared"
  printf 'precious\n' > "$work/victim.txt"
  ln -s "$work/victim.txt" "$work/shared/RES_OUT.TXT" && chown -h nobody "$work/shared/RES_OUT.TXT"
  "$format" --encoding=utf-8 -o "$work/shared/RES_OUT.TXT" "$work/reply.txt" 2> "$work/err"
  check "planted link: exit 1" test $? -eq 1
  check "planted link: message names it and its owner" grep -qF \
    "$work/shared/RES_OUT.TXT: a symbolic link of user nobody in the shared folder $work/shared (sticky, writable by all); not followed, nothing written" "$work/err"
  check "planted link: target untouched" grep -qx precious "$work/victim.txt"
  check "planted link: still the link" test "$(readlink "$work/shared/RES_OUT.TXT")" = "$work/victim.txt"
  check "planted link: nothing beside it" test "$(ls -A "$work/shared")" = RES_OUT.TXT
  # The same link made by the user itself is followed.
  chown -h root "$work/shared/RES_OUT.TXT"
  "$format" --encoding=utf-8 -o "$work/shared/RES_OUT.TXT" "$work/reply.txt" 2> "$work/err"
  check "own link: exit 0" test $? -eq 0
  check "own link: written through" cmp -s "$work/victim.txt" <("$format" --encoding=utf-8 "$work/reply.txt")
  # Another user's file there is not replaced.
  printf 'theirs\n' > "$work/shared/out.txt" && chown nobody "$work/shared/out.txt"
  "$format" --encoding=utf-8 -o "$work/shared/out.txt" "$work/reply.txt" 2> "$work/err"
  check "another user's file: exit 1" test $? -eq 1
  check "another user's file: message" grep -q "out.txt: a file of user nobody in the shared folder" "$work/err"
  check "another user's file: kept" grep -qx theirs "$work/shared/out.txt"
else
  skip "another user's link in a sticky folder (needs root and the user nobody)"
fi

check "source untouched" cmp -s "$work/reply.txt" "$work/reply.orig"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
