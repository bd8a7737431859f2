" quibel.vim - reformat a quoted Japanese reply with quibel-format
"
" :[range]Quibel [options]
"     Filters the lines of [range] (default: the whole buffer) through
"     quibel-format with [options] (for instance --unwrap --limit=72).
"     The text is handed over in the buffer's 'fileencoding' with the line
"     ends of its 'fileformat', and read back the same way, so a Shift-JIS
"     buffer with CR LF line ends stays one; --encoding is given from
"     'fileencoding' (cp932, sjis, utf-8, euc-jp or iso-2022-jp). When
"     quibel-format fails, the buffer is left as it was and its message is
"     shown. One undo takes the whole change back.
"
" g:quibel_format     the program to run (default "quibel-format")
" g:quibel_options    a List of options put before those of the command
"                     (default [])

if exists('g:loaded_quibel') || &compatible
  finish
endif
let g:loaded_quibel = 1

let s:save_cpo = &cpo
set cpo&vim

" 'fileencoding' names and the names quibel-format takes for them.
let s:encodings = {
      \ 'cp932': 'sjis', 'sjis': 'sjis', 'shift_jis': 'sjis', 'shift-jis': 'sjis',
      \ 'utf-8': 'utf-8', 'utf8': 'utf-8',
      \ 'euc-jp': 'euc-jp', 'eucjp': 'euc-jp',
      \ 'iso-2022-jp': 'iso-2022-jp',
      \ }

" The option names, for completion.
let s:option_names = [
      \ '--marker', '--no-marker', '--paragraph', '--no-paragraph',
      \ '--indent', '--no-indent', '--unwrap', '--no-unwrap', '--limit=',
      \ '--headings=', '--signature=', '--date', '--date-position=',
      \ '--today=', '--settings', '--settings=',
      \ ]

function! s:Complete(lead, line, pos) abort
  return filter(copy(s:option_names), 'stridx(v:val, a:lead) == 0')
endfunction

" Shows `message` as an error; v:errmsg holds it afterwards.
function! s:Fail(message) abort
  echoerr 'Quibel: ' . join(split(a:message, "\n"), ' ')
endfunction

" The encoding the buffer's text has in its file.
function! s:FileEncoding() abort
  return &fileencoding ==# '' ? &encoding : &fileencoding
endfunction

function! s:Run(first, last, args) abort
  let file_encoding = tolower(s:FileEncoding())
  if !has_key(s:encodings, file_encoding)
    call s:Fail("'fileencoding' " . file_encoding . ' is not one quibel-format reads')
    return
  endif
  if &fileformat ==# 'mac'
    call s:Fail("'fileformat' mac is not one quibel-format reads")
    return
  endif
  " The lines go out and come back as :write and :edit would put them in
  " the file: in its encoding, with its line ends.
  let file_options = ' ++enc=' . file_encoding . ' ++ff=' . &fileformat . ' '
  let input = tempname()
  let output = tempname()
  let save_cpo = &cpo
  " No flags that give the buffer or the alternate file a temporary name.
  let &cpo = substitute(&cpo, '[AaF]', '', 'g')
  try
    try
      " Fails with E513 on a character the encoding cannot hold.
      execute 'silent noautocmd keepalt' a:first . ',' . a:last . 'write!'
            \ . file_options . fnameescape(input)
    catch
      call s:Fail(substitute(v:exception, '^Vim(\a\+):', '', ''))
      return
    endtry
    " The encoding last: the text is in the buffer's, whatever the options
    " say.
    let command = [get(g:, 'quibel_format', 'quibel-format')]
          \ + get(g:, 'quibel_options', []) + a:args
          \ + ['--encoding=' . s:encodings[file_encoding], '-o', output, input]
    let message = system(join(map(command, 'shellescape(v:val)')))
    if v:shell_error != 0
      call s:Fail(message =~# '\S' ? message
            \ : 'quibel-format exited with status ' . v:shell_error)
      return
    endif
    " The result goes in below the range, which then goes: one command, so
    " one undo step.
    execute 'silent noautocmd keepalt' a:last . 'read' . file_options
          \ . fnameescape(output)
    silent execute 'keepjumps' a:first . ',' . a:last . 'delete _'
    call cursor(a:first, 1)
  finally
    let &cpo = save_cpo
    call delete(input)
    call delete(output)
  endtry
endfunction

command! -range=% -nargs=* -bar -complete=customlist,s:Complete Quibel
      \ call s:Run(<line1>, <line2>, [<f-args>])

let &cpo = s:save_cpo
unlet s:save_cpo
