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
"     By default the structure of the text is kept (quibel-format --smart:
"     lists, code, URLs, headers and signatures line for line, English words
"     joined with a blank, lines broken by kinsoku); --no-smart on the
"     command, or g:quibel_smart = 0, gives the plain reflow. A "~" at the
"     start of a file name (--signature=~/sig.txt, --settings=~/QUIBEL.CFG,
"     g:quibel_format) is the home folder, as on the shell.
"
" g:quibel_format     the program to run (default "quibel-format")
" g:quibel_smart      1 (default): --smart; 0: --no-smart. Put before the
"                     options, so that those of the command win.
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
      \ '--indent', '--no-indent', '--unwrap', '--no-unwrap', '--smart',
      \ '--no-smart', '--limit=', '--headings=', '--signature=', '--date',
      \ '--date-position=', '--today=', '--settings', '--settings=',
      \ ]

function! s:Complete(lead, line, pos) abort
  return filter(copy(s:option_names), 'stridx(v:val, a:lead) == 0')
endfunction

" The options that name a file: --signature FILE or --signature=FILE,
" --settings=FILE.
let s:file_option_prefixes = ['--signature=', '--settings=']
let s:file_option_words = ['--signature']

" `name` with a leading "~" or "~user" made the home folder, as the shell
" does; the rest of the name is taken as it is, never globbed.
function! s:ExpandHome(name) abort
  let home = matchstr(a:name, '^\~[^/]*')
  if home ==# ''
    return a:name
  endif
  return expand(home) . strpart(a:name, strlen(home))
endfunction

" `options` with the file names of the file options expanded by
" s:ExpandHome.
function! s:ExpandFileOptions(options) abort
  let expanded = []
  let names_file = 0
  for option in a:options
    if names_file
      call add(expanded, s:ExpandHome(option))
      let names_file = 0
      continue
    endif
    let names_file = index(s:file_option_words, option) >= 0
    for prefix in s:file_option_prefixes
      if stridx(option, prefix) == 0
        let option = prefix . s:ExpandHome(strpart(option, strlen(prefix)))
        break
      endif
    endfor
    call add(expanded, option)
  endfor
  return expanded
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
    let smart = get(g:, 'quibel_smart', 1) ? '--smart' : '--no-smart'
    let options = s:ExpandFileOptions([smart] + get(g:, 'quibel_options', []) + a:args)
    let command = [s:ExpandHome(get(g:, 'quibel_format', 'quibel-format'))]
          \ + options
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
