;;; quibel-tests.el --- Tests of quibel.el  -*- lexical-binding: t -*-

;;; Commentary:

;; Run by test.sh, which sets QUIBEL_FORMAT to the filter and
;; QUIBEL_TEST_DIR to a folder holding reply.txt (UTF-8, LF),
;; reply-sjis.txt (Shift-JIS, CR LF) and the filter's own results on them.

;;; Code:

(require 'ert)
(require 'quibel)

(defvar quibel-tests-dir (file-name-as-directory (getenv "QUIBEL_TEST_DIR")))

(defun quibel-tests-file (name)
  "The test file NAME."
  (expand-file-name name quibel-tests-dir))

(defun quibel-tests-bytes (file)
  "The bytes of FILE, as a unibyte string."
  (with-temp-buffer
    (set-buffer-multibyte nil)
    (insert-file-contents-literally file)
    (buffer-string)))

(defmacro quibel-tests-with-file (file coding &rest body)
  "Run BODY in a buffer visiting a copy of FILE read with CODING."
  (declare (indent 2))
  `(let ((copy (make-temp-file "quibel-test" nil ".txt")))
     (copy-file (quibel-tests-file ,file) copy t)
     (let ((buffer (let ((coding-system-for-read ,coding)) (find-file-noselect copy)))
           (quibel-format-program (getenv "QUIBEL_FORMAT")))
       (unwind-protect
           (with-current-buffer buffer ,@body)
         (with-current-buffer buffer (set-buffer-modified-p nil))
         (kill-buffer buffer)
         (delete-file copy)))))

(defun quibel-tests-saved-bytes ()
  "The bytes the current buffer is saved as."
  (let ((file (make-temp-file "quibel-saved")))
    (unwind-protect
        (let ((coding-system-for-write buffer-file-coding-system))
          (write-region nil nil file nil 'silent)
          (quibel-tests-bytes file))
      (delete-file file))))

(ert-deftest quibel-buffer-keeps-the-file-coding ()
  "The whole buffer gives what the filter gives on its file."
  (dolist (case '(("reply.txt" utf-8-unix "expected-whole.txt")
                  ("reply-sjis.txt" japanese-shift-jis-dos "expected-whole-sjis.txt")))
    (pcase-let ((`(,file ,coding ,expected) case))
      (ert-info ((format "%s as %s" file coding))
        (quibel-tests-with-file file coding
          (let ((quibel-format-arguments '("--unwrap")))
            (quibel-buffer '("--limit=40")))
          (should (eq buffer-file-coding-system coding))
          (should (equal (quibel-tests-saved-bytes)
                         (quibel-tests-bytes (quibel-tests-file expected)))))))))

(ert-deftest quibel-smart-nil-or-an-option-turns-it-off ()
  "`quibel-smart' nil, or --no-smart among the options, gives the plain reflow.
--smart among the options wins over `quibel-smart' nil."
  (dolist (case '((nil nil "expected-whole-plain.txt")
                  (t ("--no-smart") "expected-whole-plain.txt")
                  (nil ("--smart") "expected-whole.txt")))
    (pcase-let ((`(,smart ,arguments ,expected) case))
      (ert-info ((format "quibel-smart %s, options %S" smart arguments))
        (quibel-tests-with-file "reply.txt" 'utf-8-unix
          (let ((quibel-smart smart)
                (quibel-format-arguments '("--unwrap")))
            (quibel-buffer (append arguments '("--limit=40"))))
          (should (equal (quibel-tests-saved-bytes)
                         (quibel-tests-bytes (quibel-tests-file expected)))))))))

(ert-deftest quibel-smart-is-on-by-default ()
  "The default value of `quibel-smart' is t."
  (should (eq (eval (car (get 'quibel-smart 'standard-value)) t) t)))

(ert-deftest quibel-region-only-its-lines ()
  "Lines 3 to 6 of the Shift-JIS file; the others stay as they were."
  (quibel-tests-with-file "reply-sjis.txt" 'japanese-shift-jis-dos
    (let ((quibel-format-arguments '("--no-marker" "--limit=30")))
      (quibel-region (progn (goto-char (point-min)) (forward-line 2) (point))
                     (progn (forward-line 4) (point))))
    (should (equal (quibel-tests-saved-bytes)
                   (quibel-tests-bytes (quibel-tests-file "expected-range-sjis.txt"))))))

(ert-deftest quibel-failure-leaves-the-text ()
  "A failing run changes nothing and shows the filter's message."
  (dolist (case `((("--limit=x") ,(string-trim (quibel-tests-bytes
                                               (quibel-tests-file "message-limit.txt"))))
                  (("--no-such-option") "no-such-option")))
    (pcase-let ((`(,arguments ,message) case))
      (ert-info ((format "%S" arguments))
        (quibel-tests-with-file "reply-sjis.txt" 'japanese-shift-jis-dos
          (let* ((before (buffer-string))
                 (err (should-error (quibel-buffer arguments))))
            (should (string-match-p (regexp-quote message) (error-message-string err)))
            (should (equal (buffer-string) before))
            (should-not (buffer-modified-p))))))))

(ert-deftest quibel-unencodable-character-stops-the-run ()
  "A character Shift-JIS cannot hold stops the run before the filter."
  (quibel-tests-with-file "reply-sjis.txt" 'japanese-shift-jis-dos
    (goto-char (point-min))
    (insert "\N{GRINNING FACE}")
    (let* ((before (buffer-string))
           (quibel-format-program "false")
           (err (should-error (quibel-buffer) :type 'user-error)))
      (should (string-match-p "\N{GRINNING FACE}" (error-message-string err)))
      (should (equal (buffer-string) before)))))

(ert-deftest quibel-missing-program-leaves-the-text ()
  "A program that is not there is an error, and the text stays."
  (quibel-tests-with-file "reply.txt" 'utf-8-unix
    (let ((before (buffer-string))
          (quibel-format-program "quibel-format-that-is-not-there"))
      (should-error (quibel-buffer))
      (should (equal (buffer-string) before)))))

(ert-deftest quibel-process-coding-names ()
  "Coding systems map to the filter's encoding names, line ends kept."
  (dolist (case '((japanese-shift-jis-dos japanese-shift-jis-dos "sjis")
                  (cp932-unix japanese-cp932-unix "sjis")
                  (euc-jp-dos japanese-iso-8bit-dos "euc-jp")
                  (iso-2022-jp-unix iso-2022-jp-unix "iso-2022-jp")
                  (utf-8-with-signature-dos utf-8-dos "utf-8")
                  (undecided utf-8-unix "utf-8")))
    (pcase-let ((`(,coding ,process ,name) case))
      (ert-info ((symbol-name coding))
        (should (equal (quibel--process-coding coding) (cons process name))))))
  (should-error (quibel--process-coding 'latin-1) :type 'user-error))

(provide 'quibel-tests)

;;; quibel-tests.el ends here
