;;; quibel.el --- Reformat a quoted Japanese reply with quibel-format  -*- lexical-binding: t -*-

;; Copyright (C) 2026 The Quibel developers
;; SPDX-License-Identifier: MIT
;; Version: 1.41.0
;; Keywords: mail, wp, i18n
;; Package-Requires: ((emacs "26.1"))

;; This file is not part of GNU Emacs.

;;; Commentary:

;; `quibel-region' and `quibel-buffer' put a reply text into shape with
;; the quibel-format filter: one uniform quote prefix on every quoted line,
;; the bodies re-cut at a byte limit in which a double-byte character counts
;; two columns.
;;
;; The text goes to the filter in the buffer's own coding system
;; (`buffer-file-coding-system'), with its line ends, and the result is
;; decoded with the same one: a Shift-JIS buffer with CR LF line ends
;; (japanese-shift-jis-dos) is filtered as the bytes of its file.  When the
;; filter fails, the text stays as it was and its message is shown.
;;
;; Setup, with quibel.el in a folder of `load-path':
;;
;;   (require 'quibel)
;;   (setq quibel-format-arguments '("--unwrap" "--limit=72"))
;;
;; With a prefix argument, both commands ask for the options of one run.
;;
;; By default the structure of the text is kept (quibel-format --smart:
;; lists, code, URLs, headers and signatures line for line, English words
;; joined with a blank, lines broken by kinsoku).  For the plain reflow:
;;
;;   (setq quibel-smart nil)

;;; Code:

(require 'subr-x)

(defgroup quibel nil
  "Reformat quoted Japanese replies with quibel-format."
  :group 'mail
  :prefix "quibel-")

(defcustom quibel-format-program "quibel-format"
  "The quibel-format program: a name looked up in `exec-path', or a file."
  :type 'string)

(defcustom quibel-smart t
  "Whether the structure of the text is kept.
Non-nil gives quibel-format --smart: lists, code, URLs, headers,
attributions and signatures kept line for line, English words
joined with a blank, lines broken by kinsoku.  nil gives
--no-smart, the plain reflow.  The option goes before
`quibel-format-arguments', so that an option there wins."
  :type 'boolean)

(defcustom quibel-format-arguments nil
  "Options given to `quibel-format-program' on every run.
For instance (\"--unwrap\" \"--limit=72\").  The encoding option is
added from the buffer's coding system."
  :type '(repeat string))

(defconst quibel--encodings
  '((japanese-shift-jis . "sjis")
    (japanese-cp932 . "sjis")
    (japanese-iso-8bit . "euc-jp")
    (iso-2022-jp . "iso-2022-jp")
    (utf-8 . "utf-8")
    (utf-8-with-signature . "utf-8")
    (utf-8-auto . "utf-8")
    (prefer-utf-8 . "utf-8")
    (undecided . "utf-8"))
  "Base coding systems and the names quibel-format takes for them.")

(defun quibel--process-coding (coding)
  "The coding system to filter text of CODING through, and its name.
Returns (CODING-SYSTEM . NAME), NAME as quibel-format's encoding
option takes it.  The line ends of CODING are kept; where they are
not decided yet, LF is taken."
  (let* ((base (coding-system-base (or coding 'undecided)))
         (name (cdr (assq base quibel--encodings)))
         (eol (coding-system-eol-type (or coding 'undecided))))
    (unless name
      (user-error "quibel-format reads no %s text" base))
    (cons (coding-system-change-eol-conversion
           ;; No byte-order mark and no guessing on the way there and back.
           (if (equal name "utf-8") 'utf-8 base)
           (if (vectorp eol) 'unix eol))
          name)))

(defun quibel--read-arguments ()
  "Options for one run besides `quibel-format-arguments', read from the minibuffer."
  (split-string-and-unquote
   (read-string (if quibel-format-arguments
                    (format "quibel-format options (besides %s): "
                            (combine-and-quote-strings quibel-format-arguments))
                  "quibel-format options: "))))

(defun quibel--error-text (status error-file)
  "The message of a run that ended with STATUS, its errors in ERROR-FILE."
  (let ((text (with-temp-buffer
                (insert-file-contents error-file)
                (string-trim (buffer-string)))))
    (if (string-empty-p text)
        (format "%s exited with status %s" quibel-format-program status)
      text)))

;;;###autoload
(defun quibel-region (start end &optional arguments)
  "Reformat the text from START to END with quibel-format.
The text goes through `quibel-format-program' with the option
`quibel-smart' gives, `quibel-format-arguments' and ARGUMENTS
\(interactively, with a prefix argument, read from the
minibuffer), encoded and decoded with the buffer's
`buffer-file-coding-system', line ends included.  When the
program fails, the text is left as it was and its message is
shown."
  (interactive (list (region-beginning) (region-end)
                     (and current-prefix-arg (quibel--read-arguments))))
  (barf-if-buffer-read-only)
  (let* ((process-coding (quibel--process-coding buffer-file-coding-system))
         (coding (car process-coding))
         (bad (unencodable-char-position start end coding)))
    (when bad
      (user-error "%s cannot hold the character %c at position %d"
                  coding (char-after bad) bad))
    (let ((output (generate-new-buffer " *quibel-output*"))
          (error-file (make-temp-file "quibel-errors")))
      (unwind-protect
          (let* ((coding-system-for-write coding)
                 (coding-system-for-read coding)
                 (status (apply #'call-process-region start end
                                quibel-format-program nil
                                (list output error-file) nil
                                (append (list (if quibel-smart "--smart" "--no-smart"))
                                        quibel-format-arguments arguments
                                        (list (concat "--encoding="
                                                      (cdr process-coding)))))))
            (unless (eql status 0)
              (error "%s" (quibel--error-text status error-file)))
            (save-excursion
              (save-restriction
                (narrow-to-region start end)
                ;; Keeps point and markers where the text did not change.
                (replace-buffer-contents output))))
        (kill-buffer output)
        (delete-file error-file)))))

;;;###autoload
(defun quibel-buffer (&optional arguments)
  "Reformat the accessible part of the buffer with quibel-format.
ARGUMENTS as for `quibel-region'."
  (interactive (list (and current-prefix-arg (quibel--read-arguments))))
  (quibel-region (point-min) (point-max) arguments))

(provide 'quibel)

;;; quibel.el ends here
