<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>CauseText</name>
    <message>
        <source>no space left on the disk</source>
        <translation>ディスクの空き容量がなくなりました</translation>
    </message>
    <message>
        <source>your disk quota is used up</source>
        <translation>ディスクの使用量の上限 (クォータ) に達しました</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>アクセスが拒否されました</translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation>ディスクが読み取り専用でした</translation>
    </message>
    <message>
        <source>no such file or directory</source>
        <translation>ファイルまたはフォルダーが見つかりませんでした</translation>
    </message>
    <message>
        <source>the disk reported an input/output error</source>
        <translation>ディスクで入出力エラーが起きました</translation>
    </message>
    <message>
        <source>opening the file</source>
        <translation>ファイルを開く処理</translation>
    </message>
    <message>
        <source>reading the file</source>
        <translation>ファイルの読み込み</translation>
    </message>
    <message>
        <source>making the backup copy</source>
        <translation>バックアップの作成</translation>
    </message>
    <message>
        <source>writing the corrected copy</source>
        <translation>修正したコピーの書き込み</translation>
    </message>
    <message>
        <source>moving the file to the Trash</source>
        <translation>ゴミ箱への移動</translation>
    </message>
    <message>
        <source>writing the Trash&apos;s information file</source>
        <translation>ゴミ箱の情報ファイルの書き込み</translation>
    </message>
    <message>
        <source>saving the copies to the disk</source>
        <translation>コピーのディスクへの保存</translation>
    </message>
    <message>
        <source>putting the corrected copy in place</source>
        <translation>修正したコピーへの置き換え</translation>
    </message>
    <message>
        <source>saving the folder to the disk</source>
        <translation>フォルダーのディスクへの保存</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>larger than any X3F file</source>
        <translation>X3F ファイルとしては大きすぎます</translation>
    </message>
    <message>
        <source>the file changed while it was read</source>
        <translation>読み込み中にファイルが変更されました</translation>
    </message>
    <message>
        <source>the path passes through a link that another user made</source>
        <translation>パスが他のユーザーの作ったリンクを通っています</translation>
    </message>
    <message>
        <source>the name is not valid in the file system&apos;s encoding</source>
        <translation>名前がファイルシステムの文字コードとして正しくありません</translation>
    </message>
    <message>
        <source>another file was put at the path while it was treated</source>
        <translation>処理中にパスの場所へ別のファイルが置かれました</translation>
    </message>
    <message>
        <source>no PROP entry in the section directory</source>
        <translation>セクションディレクトリに PROP エントリがありません</translation>
    </message>
    <message>
        <source>the section directory or the property list runs past the end of the file</source>
        <translation>セクションディレクトリまたはプロパティリストがファイルの終わりを越えています</translation>
    </message>
    <message>
        <source>no property list</source>
        <translation>プロパティリストがありません</translation>
    </message>
    <message>
        <source>no TIME property</source>
        <translation>TIME プロパティがありません</translation>
    </message>
    <message>
        <source>no Exif block in the preview</source>
        <translation>プレビューに Exif ブロックがありません</translation>
    </message>
    <message>
        <source>no Exif IFD pointer in the preview</source>
        <translation>プレビューに Exif IFD ポインターがありません</translation>
    </message>
    <message>
        <source>the Exif block of the preview runs past the end of the file</source>
        <translation>プレビューの Exif ブロックがファイルの終わりを越えています</translation>
    </message>
    <message>
        <source>no Exif date (DateTimeDigitized) in the preview</source>
        <translation>プレビューに Exif の日時 (DateTimeDigitized) がありません</translation>
    </message>
    <message>
        <source>the camera&apos;s clock was not set: the Exif date is blank or zero</source>
        <translation>カメラの時計が設定されていませんでした: Exif の日時が空またはゼロです</translation>
    </message>
    <message>
        <source>the Exif date is before 2008</source>
        <translation>Exif の日時が 2008 年より前です</translation>
    </message>
    <message>
        <source>the Exif date has no month or no day</source>
        <translation>Exif の日時に月または日がありません</translation>
    </message>
    <message>
        <source>the Exif date is not a date</source>
        <translation>Exif の日時が日時ではありません</translation>
    </message>
    <message>
        <source>the TIME value is not ten characters</source>
        <translation>TIME の値が 10 文字ではありません</translation>
    </message>
    <message>
        <source>%1 while %2</source>
        <comment>an error, and the step it stopped</comment>
        <translation>%2中に、%1</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <comment>a step</comment>
        <translation>%1に失敗しました</translation>
    </message>
    <message>
        <source>the backup %1 was kept</source>
        <translation>バックアップ %1 は残してあります</translation>
    </message>
    <message>
        <source>%1; the backup %2 was kept</source>
        <comment>a cause, and the backup left beside the file</comment>
        <translation>%1。バックアップ %2 は残してあります</translation>
    </message>
    <message>
        <source>TIME %1 (%2) became %3 (%4)</source>
        <translation>TIME %1 (%2) を %3 (%4) にしました</translation>
    </message>
    <message>
        <source>TIME %1 (%2) already equals the Exif date</source>
        <translation>TIME %1 (%2) はすでに Exif の日時と同じです</translation>
    </message>
    <message>
        <source>not a date</source>
        <translation>日時ではありません</translation>
    </message>
    <message>
        <source>another file was put in place of a copy this program made</source>
        <translation>このプログラムが作ったコピーの代わりに別のファイルが置かれました</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>ファイルが空です</translation>
    </message>
    <message>
        <source>not an X3F file: it does not begin with the X3F signature FOVb</source>
        <translation>X3F ファイルではありません: X3F の識別子 FOVb で始まっていません</translation>
    </message>
    <message>
        <source>the file is cut short: it ends inside the X3F header</source>
        <translation>ファイルが途中で切れています: X3F ヘッダーの途中で終わっています</translation>
    </message>
    <message>
        <source>no section directory: the X3F file may be cut short or damaged</source>
        <translation>セクションディレクトリがありません: X3F ファイルが途中で切れているか、壊れている可能性があります</translation>
    </message>
    <message>
        <source>the folder is not writable</source>
        <translation>フォルダーに書き込めません</translation>
    </message>
    <message>
        <source>the Trash on this disk is not used: its folder belongs to another user</source>
        <translation>このディスクのゴミ箱は使いません: そのフォルダーは他のユーザーのものです</translation>
    </message>
    <message>
        <source>the Trash on this disk is not used: its folder is a link, or not a folder</source>
        <translation>このディスクのゴミ箱は使いません: そのフォルダーはリンクであるか、フォルダーではありません</translation>
    </message>
    <message>
        <source>this file has no TIME property to correct; files of X3F 4.x cameras carry none</source>
        <translation>このファイルには修正する TIME プロパティがありません。X3F 4.x のカメラのファイルにはもともとありません</translation>
    </message>
    <message>
        <source>the Exif date is after 2106 and cannot be stored in TIME</source>
        <translation>Exif の日時が 2106 年より後のため、TIME に記録できません</translation>
    </message>
    <message>
        <source>other users than you may write to the record, so it is not trusted; it can be used again once only you may write to it</source>
        <translation>あなた以外のユーザーもこの記録に書き込めるため、信頼できません。あなただけが書き込めるようにすると、また使えます</translation>
    </message>
    <message>
        <source>other users than you may write to the folder that keeps the run records, so no record in it is trusted; they can be used again once only you may write to the folder</source>
        <translation>あなた以外のユーザーも実行記録のフォルダーに書き込めるため、その中のどの記録も信頼できません。あなただけがフォルダーに書き込めるようにすると、また使えます</translation>
    </message>
    <message>
        <source>the record is a link, and a link is not followed</source>
        <translation>記録がリンクです。リンクはたどりません</translation>
    </message>
    <message>
        <source>the record is not a file of yours</source>
        <translation>記録があなたのファイルではありません</translation>
    </message>
    <message>
        <source>its folder was replaced since the folder was listed</source>
        <translation>フォルダーの中身を一覧にした後で、そのフォルダーが別のものに置き換えられました</translation>
    </message>
    <message>
        <source>the path, or a name in it, is too long</source>
        <translation>パス、またはその中の名前が長すぎます</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Try &apos;x3f-timefix-cli --help&apos; for more information.</source>
        <translation>詳しくは &apos;x3f-timefix-cli --help&apos; を実行してください。</translation>
    </message>
    <message>
        <source>No PATH given.</source>
        <translation>PATH が指定されていません。</translation>
    </message>
    <message>
        <source>Make no backup copy (the file&apos;s name with the extension old).</source>
        <translation>バックアップ (拡張子を old にしたコピー) を作りません。</translation>
    </message>
    <message>
        <source>Only report what would be done; change nothing on disk.</source>
        <translation>行う処理を表示するだけで、ディスク上は何も変更しません。</translation>
    </message>
    <message>
        <source>An X3F file or a folder.</source>
        <translation>X3F ファイルまたはフォルダー。</translation>
    </message>
    <message>
        <source>is not an X3F file or a folder, and is not treated.</source>
        <translation>は X3F ファイルでもフォルダーでもないため、処理しません。</translation>
    </message>
    <message>
        <source>%1 of %2 files, %3</source>
        <translation>%1/%2 ファイル、%3</translation>
    </message>
    <message>
        <source>%1 would be corrected: TIME %2 (%3) becomes %4 (%5).</source>
        <translation>%1 は修正されます: TIME %2 (%3) → %4 (%5)。</translation>
    </message>
    <message>
        <source>Usage: x3f-timefix-cli [OPTION]... PATH...</source>
        <translation>使い方: x3f-timefix-cli [オプション]... PATH...</translation>
    </message>
    <message>
        <source>Sets the capture time (TIME) of X3F raw files to the date in their Exif
preview. A folder stands for every X3F file under it; hidden files and
folders are left out.</source>
        <translation>X3F RAW ファイルの撮影日時 (TIME) を、Exif プレビューの日時に合わせます。
フォルダーを指定すると、その下のすべての X3F ファイルが対象になります
(隠しファイルと隠しフォルダーは除きます)。</translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation>このヘルプを表示して終了します。</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <comment>a failure line and its cause</comment>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>Keep the file&apos;s modification time instead of setting it to the time of the correction.</source>
        <translation>ファイルの更新日時を、修正した日時にせず元のまま保ちます。</translation>
    </message>
    <message>
        <source>Put back the originals of your newest run, or with --undo=RUN of the run named RUN (see --list-runs); the corrected files go to the Trash.</source>
        <translation>最新の実行 (--undo=RUN では RUN という名前の実行。--list-runs を参照) の元のファイルを戻します。修正したファイルはゴミ箱に移します。</translation>
    </message>
    <message>
        <source>List the recorded runs: start time, folder, files corrected, and whether they can be undone.</source>
        <translation>記録された実行を一覧表示します: 開始時刻、フォルダー、修正したファイルの数、取り消せるかどうか。</translation>
    </message>
    <message>
        <source>--undo and --list-runs cannot be given together.</source>
        <translation>--undo と --list-runs は同時に指定できません。</translation>
    </message>
    <message>
        <source>can be undone</source>
        <translation>取り消し可能</translation>
    </message>
    <message>
        <source>cannot be undone</source>
        <translation>取り消し不可</translation>
    </message>
    <message numerus="yes">
        <source>%1  %2  %3  %n file(s)  %4</source>
        <translation>
            <numerusform>%1  %2  %3  %n 個のファイル  %4</numerusform>
        </translation>
    </message>
    <message>
        <source>No run has been recorded.</source>
        <translation>記録された実行はありません。</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) put back, </source>
        <translation>
            <numerusform>%n 個のファイルを元に戻し、</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n left as they were.</source>
        <translation>
            <numerusform>%n 個をそのままにしました。</numerusform>
        </translation>
    </message>
    <message>
        <source>Show version information.</source>
        <translation>バージョン情報を表示します。</translation>
    </message>
    <message>
        <source>License MIT: &lt;https://opensource.org/licenses/MIT&gt;.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
</source>
        <translation>ライセンス MIT: &lt;https://opensource.org/licenses/MIT&gt;
これはフリーソフトウェアです。自由に変更および再配布できます。
法律で認められる範囲で、一切の保証はありません。
</translation>
    </message>
    <message>
        <source>write error: %1</source>
        <translation>書き込みエラー: %1</translation>
    </message>
    <message>
        <source>undone</source>
        <translation>取り消し済み</translation>
    </message>
    <message numerus="yes">
        <source>%n undone</source>
        <comment>files of a run</comment>
        <translation>
            <numerusform>%n 個は取り消し済み</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n can still be undone</source>
        <comment>files of a run</comment>
        <translation>
            <numerusform>%n 個はまだ取り消し可能</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n cannot be undone</source>
        <comment>files of a run</comment>
        <translation>
            <numerusform>%n 個は取り消し不可</numerusform>
        </translation>
    </message>
    <message>
        <source>%1, %2</source>
        <comment>the parts of a run&apos;s state</comment>
        <translation>%1、%2</translation>
    </message>
    <message>
        <source>There is no recorded run named %1; --list-runs shows the recorded runs.</source>
        <translation>%1 という名前の実行は記録されていません。記録された実行は --list-runs で表示できます。</translation>
    </message>
    <message>
        <source>--undo undoes one run: give it once.</source>
        <translation>--undo で取り消せる実行は 1 つです。1 回だけ指定してください。</translation>
    </message>
    <message>
        <source>--undo=RUN needs the name of a run (see --list-runs); --undo alone undoes the newest.</source>
        <translation>--undo=RUN には実行の名前が必要です (--list-runs を参照)。--undo だけなら最新の実行を取り消します。</translation>
    </message>
    <message>
        <source>Show only the files that could not be treated or have no usable Exif date, and the summary.</source>
        <translation>処理できなかったファイル、使える Exif 日時のないファイル、集計だけを表示します。</translation>
    </message>
    <message>
        <source>The record of the run %1 is there but cannot be read (%2); it cannot be undone until it can be read.</source>
        <translation>実行 %1 の記録はありますが、読み込めません (%2)。読み込めるようになるまで取り消せません。</translation>
    </message>
    <message>
        <source>%1  the record cannot be read (%2)</source>
        <comment>a run of --list-runs</comment>
        <translation>%1  記録を読み込めません (%2)</translation>
    </message>
    <message>
        <source>The folder of the run records, %1, cannot be used (%2); no run can be undone until it can be.</source>
        <translation>実行記録のフォルダー %1 は使えません (%2)。使えるようになるまで、どの実行も元に戻せません。</translation>
    </message>
    <message>
        <source>Each file is corrected in place. Unless --no-backup is given, a copy of it
is made beside it first, with the extension replaced by &quot;old&quot; (an existing
one is never overwritten). The file as it was goes to your Trash, from where
a file manager can restore it.

Standard output gets the log of the run, one timestamped line per event.
The lines about a file that could not be treated, with the cause, go to
standard error instead, and so does the summary at the end. Control
characters and bytes that are not UTF-8 in a path are shown escaped (\n,
\xe9); a backslash is shown as \\.

With --json, standard output gets one JSON object a line (JSON Lines)
for each file, in the run and in the dry run, and the log&apos;s lines go
nowhere; standard error keeps its lines. Every field is always there,
null when it does not apply: path, path_bytes (the path&apos;s bytes in
base64, only when it is not UTF-8; path then shows each such byte as
U+FFFD), dry_run, result (200, 300, 301, 4xx, 5xx), result_key
(&quot;corrected&quot;, &quot;already-right&quot;...), old_time, old_date, new_time,
new_date (the TIME digits and their UTC dates), cause (in words),
cause_key (&quot;no-time-property&quot;, &quot;temporary-file:ENOSPC&quot;...), backup
and trash_entry (the paths of the backup and of the original&apos;s entry
in the Trash). --list-runs --json gives each run as run, started (UTC),
folder (and folder_bytes), files, undone, undoable, lost, error and
error_key.

Ctrl+C (or SIGTERM, SIGHUP, SIGQUIT) finishes the file being treated,
starts no other, and leaves every file either corrected or as it was.
So does a pipe on standard output whose reader has gone (as with | head);
the summary still goes to standard error. If standard output cannot be
written for another reason (a full disk, a closed descriptor), that is
said on standard error, and no further file is started either.

Each run that corrects files is recorded under ~/.local/state/x3f-timefix/runs
($XDG_STATE_HOME). --undo puts each original back from the Trash, newest
file first, and moves the corrected file to the Trash; a file changed since
the run, or whose original is no longer in the Trash, is left as it is.

Exit status:
  0    every file was corrected or needed no correction (put back, for
       --undo); for --list-runs, the list was written, even an empty one
  1    a file could not be treated, a PATH is not an X3F file or a folder,
       or standard output could not be written; for --undo, a file was
       left as it was, there was no such run, or it was in use or could
       not be read
  2    the command line is wrong
  130  stopped by Ctrl+C or a signal
  141  stopped because the reader of standard output had gone
</source>
        <translation>各ファイルはその場で修正されます。--no-backup を指定しない限り、
先にその横へ拡張子を &quot;old&quot; にしたコピーを作ります (既にあるものは
上書きしません)。元のままのファイルはゴミ箱に移され、ファイル
マネージャーから元に戻せます。

標準出力には処理のログが、1 件ごとに時刻付きの 1 行で出ます。
処理できなかったファイルについての行は原因とともに標準エラー出力に
出て、最後の集計も標準エラー出力に出ます。パスの中の制御文字と
UTF-8 でないバイトはエスケープして表示します (\n、\xe9)。
バックスラッシュは \\ と表示します。

--json を指定すると、標準出力には、実行でも --dry-run でも、ファイル
ごとに 1 行の JSON オブジェクト (JSON Lines) が出て、ログの行は
出ません。標準エラー出力の行はそのままです。各フィールドは常にあり、
当てはまらないときは null です: path、path_bytes (パスが UTF-8 で
ないときだけ、そのバイトを base64 で。このとき path では、そのような
バイトを U+FFFD で示します)、dry_run、result (200、300、301、4xx、
5xx)、result_key (&quot;corrected&quot;、&quot;already-right&quot; など)、old_time、
old_date、new_time、new_date (TIME の数字と、その UTC の日時)、cause
(原因の説明)、cause_key (&quot;no-time-property&quot;、&quot;temporary-file:ENOSPC&quot;
など)、backup と trash_entry (バックアップと、ゴミ箱にある元の
ファイルのパス)。--list-runs --json では、実行ごとに run、started
(UTC)、folder (と folder_bytes)、files、undone、undoable、lost、
error、error_key を出します。

Ctrl+C (または SIGTERM、SIGHUP、SIGQUIT) を受けると、処理中の
ファイルを終えて止まり、次のファイルには進みません。どのファイルも、
修正済みか元のままのどちらかです。標準出力のパイプの読み手が
いなくなったとき (| head など) も同じで、集計は標準エラー出力に
出ます。ほかの理由 (ディスクが一杯、閉じられた記述子) で標準出力に
書き込めないときは、そのことを標準エラー出力に示し、やはり次の
ファイルには進みません。

ファイルを修正した実行はそれぞれ ~/.local/state/x3f-timefix/runs
($XDG_STATE_HOME) に記録されます。--undo は新しいファイルから順に
元のファイルをゴミ箱から戻し、修正したファイルをゴミ箱に移します。
実行後に変更されたファイルや、元のファイルがもうゴミ箱にない
ファイルは、そのままにします。

終了ステータス:
  0    すべてのファイルを修正したか、修正の必要がなかった
       (--undo では、すべてのファイルを元に戻した)。
       --list-runs では、一覧を書き出した (空の一覧も含む)
  1    処理できなかったファイルがある、PATH が X3F ファイルでも
       フォルダーでもない、または標準出力に書き込めなかった。
       --undo では、そのままにしたファイルがある、取り消す実行が
       ない、またはその実行が使用中か読めなかった
  2    コマンドラインの誤り
  130  Ctrl+C またはシグナルで停止した
  141  標準出力の読み手がいなくなったため停止した
</translation>
    </message>
    <message>
        <source>--list-runs takes no PATH, and no option but --quiet and --json.</source>
        <translation>--list-runs には PATH も、--quiet と --json 以外のオプションも指定できません。</translation>
    </message>
    <message>
        <source>Write one JSON object a line on standard output for each file (for --list-runs, each run) instead of the log; see below.</source>
        <translation>ファイルごと (--list-runs では実行ごと) に 1 行の JSON オブジェクトを、ログの代わりに標準出力に書きます。下記を参照してください。</translation>
    </message>
    <message>
        <source>The run %1 was undone already (its record was last written at %2): nothing is left to put back.</source>
        <translation>実行 %1 はすでに取り消されています (記録の最後の書き込みは %2): 戻すものは残っていません。</translation>
    </message>
    <message>
        <source>--undo takes no PATH, and no option but --quiet.</source>
        <translation>--undo には PATH も、--quiet 以外のオプションも指定できません。</translation>
    </message>
</context>
<context>
    <name>DiskNoteText</name>
    <message>
        <source>%1 has other names (hard links); they still show the file as it was.</source>
        <translation>%1 には別の名前 (ハードリンク) があります。そちらは元の内容のままです。</translation>
    </message>
    <message>
        <source>%1 could not be given the original&apos;s owner and group.</source>
        <translation>%1 に元の所有者とグループを付けられませんでした。</translation>
    </message>
    <message>
        <source>%1 could not be given the original&apos;s permissions.</source>
        <translation>%1 に元のアクセス権を付けられませんでした。</translation>
    </message>
    <message>
        <source>%1 could not be given the original&apos;s extended attribute %2.</source>
        <translation>%1 に元の拡張属性 %2 を付けられませんでした。</translation>
    </message>
    <message>
        <source>%1 could not be given the original&apos;s times.</source>
        <translation>%1 に元の日時を付けられませんでした。</translation>
    </message>
    <message>
        <source>%1 passes through a link that another user made in a folder not theirs; it is not followed.</source>
        <translation>%1 は、他のユーザーが自分のものでないフォルダーに作ったリンクを通るため、たどりません。</translation>
    </message>
    <message>
        <source>%1 is larger than any X3F file (%2 bytes) and is not read.</source>
        <translation>%1 はどの X3F ファイルよりも大きい (%2 バイト) ため、読み込みません。</translation>
    </message>
    <message>
        <source>%1 was corrected, but the run&apos;s record could not be written: it cannot be undone.</source>
        <translation>%1 を修正しましたが、実行の記録を書き込めなかったため、取り消せません。</translation>
    </message>
    <message>
        <source>%1 was corrected, but the run&apos;s record could not be written (%2): it cannot be undone.</source>
        <translation>%1 を修正しましたが、実行の記録を書き込めなかったため (%2)、取り消せません。</translation>
    </message>
    <message>
        <source>%1 is not the corrected file: another file took its place before it was renamed there. The file as it was is in the Trash: %2</source>
        <translation>%1 は修正したファイルではありません。修正したファイルがその名前になる前に、別のファイルが置かれました。元のファイルはゴミ箱にあります: %2</translation>
    </message>
    <message>
        <source>%1 was corrected, but its folder could not be synced: the change may not survive a power cut.</source>
        <translation>%1 は修正しましたが、フォルダーをディスクに書き込めませんでした。停電すると変更が失われるおそれがあります。</translation>
    </message>
    <message>
        <source>%1 was kept as the backup, but its folder could not be synced: it may not survive a power cut.</source>
        <translation>%1 をバックアップとして残しましたが、フォルダーをディスクに書き込めませんでした。停電すると失われるおそれがあります。</translation>
    </message>
</context>
<context>
    <name>MessageCatalogue</name>
    <message>
        <source>ConvertStart</source>
        <translation>変換を開始しました。</translation>
    </message>
    <message>
        <source>FileStart</source>
        <translation>を確認しています。</translation>
    </message>
    <message>
        <source>FileEnd</source>
        <translation>を修正しました。</translation>
    </message>
    <message>
        <source>FileNotNecessary</source>
        <translation>は修正の必要がないか、使用できるExifの日時がありません。</translation>
    </message>
    <message>
        <source>FileX3F_IS_READONLY</source>
        <translation>は読み取り専用です。</translation>
    </message>
    <message>
        <source>FileX3F_CANNOT_READ</source>
        <translation>を読み込めません。</translation>
    </message>
    <message>
        <source>FileCantBackUp</source>
        <translation>のバックアップまたはゴミ箱への移動ができませんでした。</translation>
    </message>
    <message>
        <source>FileCantReadParam</source>
        <translation>をX3Fファイルとして読めないか、書き込めませんでした。</translation>
    </message>
    <message>
        <source>FileCancel</source>
        <translation>は変更しませんでした。</translation>
    </message>
    <message>
        <source>ConvertComplete</source>
        <translation>変換が完了しました。</translation>
    </message>
    <message>
        <source>ParcentFinished</source>
        <translation>%1% 完了</translation>
    </message>
    <message>
        <source>UndoStart</source>
        <translation>取り消しを開始しました。</translation>
    </message>
    <message>
        <source>UndoFileRestored</source>
        <translation>を元に戻しました。修正したファイルはゴミ箱にあります。</translation>
    </message>
    <message>
        <source>UndoFileAlreadyUndone</source>
        <translation>は既に元に戻されています。</translation>
    </message>
    <message>
        <source>UndoFileChanged</source>
        <translation>は実行後に変更されている (編集、再修正、移動、置き換え) ため、そのままにしました。</translation>
    </message>
    <message>
        <source>UndoOriginalGone</source>
        <translation>はそのままにしました。元のファイルがもうゴミ箱にありません。</translation>
    </message>
    <message>
        <source>UndoRestoredByHand</source>
        <translation>はそのままにしました。元のファイルは既に元の場所に戻されています。</translation>
    </message>
    <message>
        <source>UndoOriginalChanged</source>
        <translation>はそのままにしました。ゴミ箱にある元のファイルの項目が実行後に変わっています。</translation>
    </message>
    <message>
        <source>UndoFolderChanged</source>
        <translation>はそのままにしました。フォルダーがないか、実行時のフォルダーではなくなっています。</translation>
    </message>
    <message>
        <source>UndoFileFailed</source>
        <translation>を元に戻せなかったため、そのままにしました。</translation>
    </message>
    <message>
        <source>UndoComplete</source>
        <translation>取り消しが完了しました。</translation>
    </message>
    <message>
        <source>UndoStopped</source>
        <translation>取り消しを中止しました。残りのファイルは、もう一度取り消すと元に戻ります。</translation>
    </message>
    <message>
        <source>UndoNoRun</source>
        <translation>取り消せる実行はありません。</translation>
    </message>
    <message>
        <source>UndoInUse</source>
        <translation>その実行はまだ続いているか、別の取り消しが処理中です。終わってから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>UndoUnreadable</source>
        <translation>実行の記録を読み込めませんでした。</translation>
    </message>
    <message>
        <source>BackupTurnedOn</source>
        <translation>以降のファイルはバックアップされます（実行中にバックアップのチェックが入れられました）。</translation>
    </message>
    <message>
        <source>BackupTurnedOff</source>
        <translation>以降のファイルはバックアップされません（実行中にバックアップのチェックが外されました）。</translation>
    </message>
    <message>
        <source>RunNotRecorded</source>
        <translation>実行の記録を書き込めなかったため、この実行のファイルは取り消せません。</translation>
    </message>
    <message>
        <source>UndoFileUnfinished</source>
        <translation>を元に戻しましたが、取り消しを最後まで終えられませんでした。もう一度取り消すと終わります。</translation>
    </message>
    <message>
        <source>UndoFileEditedInPlace</source>
        <translation>は実行後に、大きさと時刻を保ったまま中身が書き換えられているため、変更を残してそのままにしました。実行前のファイルはゴミ箱に残っています。</translation>
    </message>
</context>
<context>
    <name>RunSummary</name>
    <message numerus="yes">
        <source>%n file(s) would be corrected</source>
        <comment>summary</comment>
        <translation>
            <numerusform>修正対象 %n 件</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) corrected</source>
        <comment>summary</comment>
        <translation>
            <numerusform>修正 %n 件</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n could not be treated</source>
        <comment>summary</comment>
        <translation>
            <numerusform>処理できず %n 件</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s)</source>
        <comment>summary: not started</comment>
        <translation>
            <numerusform>%n 件</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n already right</source>
        <comment>summary</comment>
        <translation>
            <numerusform>修正不要 %n 件</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n without a usable Exif date</source>
        <comment>summary</comment>
        <translation>
            <numerusform>使える Exif 日時なし %n 件</numerusform>
        </translation>
    </message>
    <message>
        <source>%1, %2, %3, %4.</source>
        <comment>summary</comment>
        <translation>%1、%2、%3、%4。</translation>
    </message>
    <message>
        <source>%1, %2, %3, %4; stopped before %5.</source>
        <comment>summary</comment>
        <translation>%1、%2、%3、%4。未処理 %5を残して停止しました。</translation>
    </message>
    <message numerus="yes">
        <source>%n with no TIME to correct</source>
        <comment>summary</comment>
        <translation>
            <numerusform>修正する TIME なし %n 件</numerusform>
        </translation>
    </message>
    <message>
        <source>%1, %2, %3, %4, %5.</source>
        <comment>summary</comment>
        <translation>%1、%2、%3、%4、%5。</translation>
    </message>
    <message>
        <source>%1, %2, %3, %4, %5; stopped before %6.</source>
        <comment>summary</comment>
        <translation>%1、%2、%3、%4、%5。未処理 %6を残して停止しました。</translation>
    </message>
</context>
<context>
    <name>UndoLines</name>
    <message>
        <source>noting the undo in the run&apos;s record</source>
        <translation>実行の記録への取り消し開始の書き込み</translation>
    </message>
    <message>
        <source>moving the corrected file to the Trash</source>
        <translation>修正したファイルのゴミ箱への移動</translation>
    </message>
    <message>
        <source>noting the corrected file&apos;s place in the Trash in the run&apos;s record</source>
        <translation>修正したファイルのゴミ箱での場所の実行の記録への書き込み</translation>
    </message>
    <message>
        <source>putting the original back</source>
        <translation>元のファイルの復元</translation>
    </message>
    <message>
        <source>removing the corrected file&apos;s second name from the Trash</source>
        <translation>ゴミ箱にある修正したファイルの別名の削除</translation>
    </message>
    <message>
        <source>removing the backup</source>
        <translation>バックアップの削除</translation>
    </message>
    <message>
        <source>removing the original&apos;s information file from the Trash</source>
        <translation>ゴミ箱にある元のファイルの情報ファイルの削除</translation>
    </message>
    <message>
        <source>noting the file as undone in the run&apos;s record</source>
        <translation>実行の記録への取り消し完了の書き込み</translation>
    </message>
</context>
</TS>
