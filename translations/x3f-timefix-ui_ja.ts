<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>MainWindowController</name>
    <message>
        <source>X3F Time Fix</source>
        <translation>X3F Time Fix</translation>
    </message>
    <message>
        <source>&amp;Add…</source>
        <translation>追加(&amp;A)…</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>削除(&amp;R)</translation>
    </message>
    <message>
        <source>Keep a copy of each file, with the extension .old, before correcting it</source>
        <translation>修正の前に、各ファイルのコピーを拡張子 .old で残します</translation>
    </message>
    <message>
        <source>Make a &amp;backup</source>
        <translation>バックアップを作成(&amp;B)</translation>
    </message>
    <message>
        <source>Correct the capture time of every file in the list</source>
        <translation>リストのすべてのファイルの撮影日時を修正します</translation>
    </message>
    <message>
        <source>&amp;Change</source>
        <translation>変更(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Print Log…</source>
        <translation>ログを印刷(&amp;P)…</translation>
    </message>
    <message>
        <source>Drop X3F files or folders here, or add them with Add…</source>
        <translation>ここにX3Fファイルやフォルダーをドロップするか、「追加…」で追加してください</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>Add &amp;Folder…</source>
        <translation>フォルダーを追加(&amp;F)…</translation>
    </message>
    <message>
        <source>&amp;Clear List</source>
        <translation>リストを空にする(&amp;C)</translation>
    </message>
    <message>
        <source>X3F Time Fix &amp;Manual</source>
        <translation>X3F Time Fix のマニュアル(&amp;M)</translation>
    </message>
    <message>
        <source>&amp;About X3F Time Fix</source>
        <translation>X3F Time Fix について(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Undo Last Run</source>
        <translation>前回の実行を取り消す(&amp;U)</translation>
    </message>
    <message>
        <source>Stop the run once the file being corrected is done (Esc)</source>
        <translation>修正中のファイルが終わったところで実行を止めます (Esc)</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>停止(&amp;S)</translation>
    </message>
    <message>
        <source>Files to correct</source>
        <translation>修正するファイル</translation>
    </message>
    <message>
        <source>The X3F files that Change treats, one a row: the file, its TIME now, its Exif date and what a run will do with it</source>
        <translation>「変更」で処理する X3F ファイルのリストです。1 行に 1 ファイルで、ファイル、現在の TIME、Exif の日時、実行で行われる処理を示します</translation>
    </message>
    <message>
        <source>Add…</source>
        <translation>追加…</translation>
    </message>
    <message>
        <source>Choose X3F files to add to the list</source>
        <translation>リストに加える X3F ファイルを選びます</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Take the selected files off the list; the files themselves stay as they are</source>
        <translation>選んだファイルをリストから外します。ファイル自体はそのまま残ります</translation>
    </message>
    <message>
        <source>Make a backup</source>
        <translation>バックアップを作成</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>変更</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>進行状況</translation>
    </message>
    <message>
        <source>How much of the run, or of the undo, is done</source>
        <translation>実行または取り消しがどこまで進んだか</translation>
    </message>
    <message>
        <source>Activity &amp;log</source>
        <translation>動作ログ(&amp;L)</translation>
    </message>
    <message>
        <source>Activity log</source>
        <translation>動作ログ</translation>
    </message>
    <message>
        <source>Every step of the runs, one line each with its time; the newest line is the last</source>
        <translation>実行の各段階を、時刻を付けて 1 行ずつ記録します。最新の行が末尾です</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Close X3F Time Fix; a run in progress stops after the file it is treating</source>
        <translation>X3F Time Fix を閉じます。実行中なら、処理中のファイルを終えてから止まります</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>The selected file&apos;s whole path and what a run will do with it</source>
        <translation>選んだファイルの完全なパスと、実行で行われる処理</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <source>The selected file&apos;s embedded JPEG preview, with its TIME and its Exif date side by side and what Change will do with it</source>
        <translation>選んだファイルに埋め込まれた JPEG プレビューと、その TIME と Exifの日時、変更で行われる処理</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>コマンドラインのオプションのヘルプを表示する。</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Qt 固有のオプションも含めたヘルプを表示する。</translation>
    </message>
</context>
<context>
    <name>x3f::DisplayCheck</name>
    <message>
        <source>x3f-timefix: no display to open the window on (none is set in DISPLAY or WAYLAND_DISPLAY, or it does not answer); use %1 instead.</source>
        <translation>x3f-timefix: ウィンドウを開くディスプレイがありません（DISPLAY にも WAYLAND_DISPLAY にも設定がないか、応答がありません）。代わりに %1 を使ってください。</translation>
    </message>
</context>
<context>
    <name>x3f::FileListModel</name>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>確認中…</translation>
    </message>
    <message>
        <source>TIME %1</source>
        <translation>TIME %1</translation>
    </message>
    <message>
        <source>Will be corrected</source>
        <translation>修正されます</translation>
    </message>
    <message>
        <source>Already right</source>
        <translation>修正の必要なし</translation>
    </message>
    <message>
        <source>No usable Exif date</source>
        <translation>使用できるExifの日時なし</translation>
    </message>
    <message>
        <source>Cannot be read: the file %1</source>
        <translation>読み取れません: このファイル%1</translation>
    </message>
    <message>
        <source>TIME now</source>
        <translation>現在のTIME</translation>
    </message>
    <message>
        <source>Exif date</source>
        <translation>Exifの日時</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Cannot be read: %1</source>
        <translation>読み取れません: %1</translation>
    </message>
    <message>
        <source>No usable Exif date: %1</source>
        <translation>使用できるExifの日時なし: %1</translation>
    </message>
    <message>
        <source>Cannot be corrected: the file %1</source>
        <translation>修正できません: このファイル%1</translation>
    </message>
    <message>
        <source>Cannot be corrected: %1</source>
        <translation>修正できません: %1</translation>
    </message>
    <message>
        <source>Nothing to correct: %1</source>
        <translation>修正の対象なし: %1</translation>
    </message>
    <message>
        <source>Could not be corrected: the file %1</source>
        <translation>修正できませんでした: このファイル%1</translation>
    </message>
    <message>
        <source>Could not be corrected: %1</source>
        <translation>修正できませんでした: %1</translation>
    </message>
</context>
<context>
    <name>x3f::LogTextView</name>
    <message>
        <source>Print Log</source>
        <translation>ログの印刷</translation>
    </message>
    <message>
        <source>X3F Time Fix</source>
        <translation>X3F Time Fix</translation>
    </message>
    <message>
        <source>page %1 of %2</source>
        <translation>%1 / %2 ページ</translation>
    </message>
    <message>
        <source>X3F Time Fix – Activity Log</source>
        <translation>X3F Time Fix – ログ</translation>
    </message>
</context>
<context>
    <name>x3f::MainWindowController</name>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Add X3F Files</source>
        <translation>X3Fファイルの追加</translation>
    </message>
    <message>
        <source>X3F files (*.X3F)</source>
        <translation>X3Fファイル (*.X3F)</translation>
    </message>
    <message>
        <source>%1% – %2</source>
        <translation>%1% – %2</translation>
    </message>
    <message>
        <source>Add the X3F Files of a Folder</source>
        <translation>フォルダー内のX3Fファイルの追加</translation>
    </message>
    <message>
        <source>Open Containing Folder</source>
        <translation>このファイルのあるフォルダーを開く</translation>
    </message>
    <message>
        <source>&lt;b&gt;Before the first Change:&lt;/b&gt; each file that is corrected goes, as it was, to your Trash, and with &lt;i&gt;Make a backup&lt;/i&gt; a copy named like IMG0001.old is made beside it. To go back, choose Edit ▸ Undo Last Run, or restore the file from the Trash in your file manager. &lt;a href=&quot;hide&quot;&gt;Got it&lt;/a&gt;</source>
        <translation>&lt;b&gt;最初の「変更」の前に:&lt;/b&gt; 修正される各ファイルは、元の状態のままゴミ箱に移されます。「バックアップを作成」がオンなら、IMG0001.old のような名前のコピーが同じフォルダーに作られます。元に戻すには、「編集 ▸ 前回の実行を取り消す」を選ぶか、ファイルマネージャーでゴミ箱からファイルを復元してください。&lt;a href=&quot;hide&quot;&gt;了解&lt;/a&gt;</translation>
    </message>
    <message>
        <source>About X3F Time Fix</source>
        <translation>X3F Time Fix について</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;X3F Time Fix&lt;/b&gt; %1&lt;/p&gt;&lt;p&gt;Corrects the capture time (TIME) recorded in X3F raw files from the Exif date of their embedded preview.&lt;/p&gt;&lt;p&gt;Released under the MIT licence.&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;X3F Time Fix&lt;/b&gt; %1&lt;/p&gt;&lt;p&gt;X3F RAWファイルに記録された撮影日時（TIME）を、埋め込みプレビューのExifの日時に合わせて修正します。&lt;/p&gt;&lt;p&gt;MITライセンスで公開されています。&lt;/p&gt;</translation>
    </message>
    <message>
        <source>No help viewer is set up for manual pages; run &quot;man x3f-timefix&quot; in a terminal.</source>
        <translation>マニュアルページを表示するヘルプビューアーが設定されていません。端末で「man x3f-timefix」を実行してください。</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Stopping once the file being corrected is done…</source>
        <translation>修正中のファイルが終わったところで止めます…</translation>
    </message>
    <message>
        <source>Quit X3F Time Fix</source>
        <translation>X3F Time Fix を終了</translation>
    </message>
    <message>
        <source>A run is in progress. Stop it once the file being corrected is done, and quit?</source>
        <translation>実行中です。修正中のファイルが終わったところで止めて、終了しますか?</translation>
    </message>
    <message>
        <source>No file is left half-done; the files not started yet stay as they are.</source>
        <translation>途中のままになるファイルはありません。まだ始めていないファイルはそのままです。</translation>
    </message>
    <message>
        <source>Stop and Quit</source>
        <translation>止めて終了</translation>
    </message>
    <message>
        <source>Searching for X3F files… (Esc stops)</source>
        <translation>X3F ファイルを探しています… (Esc で停止)</translation>
    </message>
    <message numerus="yes">
        <source>Searching %1 for X3F files: %n found so far… (Esc stops)</source>
        <translation>
            <numerusform>%1 で X3F ファイルを探しています: これまでに %n 件… (Esc で停止)</numerusform>
        </translation>
    </message>
    <message>
        <source>The search for X3F files was stopped; the files it had found were not added.</source>
        <translation>X3F ファイルの検索を止めました。見つかっていたファイルは追加していません。</translation>
    </message>
    <message>
        <source>Size grip</source>
        <translation>サイズ変更グリップ</translation>
    </message>
    <message>
        <source>Drag to resize the window</source>
        <translation>ドラッグしてウィンドウの大きさを変えます</translation>
    </message>
    <message numerus="yes">
        <source>Not added, as a run is in progress: what was opened with the program meanwhile (%n name(s)). Open it again once the run is over.</source>
        <translation>
            <numerusform>実行中のため、その間にこのプログラムで開かれたもの（%n 件）は追加しませんでした。実行が終わってから、もう一度開いてください。</numerusform>
        </translation>
    </message>
    <message>
        <source>Split between the list and the log</source>
        <translation>リストとログの境界</translation>
    </message>
    <message>
        <source>Up and Down give the list or the log more room</source>
        <translation>上下の矢印キーで、リストかログを広げます</translation>
    </message>
    <message>
        <source>Select a file to see its preview.</source>
        <translation>ファイルを選ぶと、そのプレビューを表示します。</translation>
    </message>
    <message>
        <source>TIME: %1
Exif date: %2
%3</source>
        <translation>TIME: %1
Exifの日時: %2
%3</translation>
    </message>
    <message>
        <source>Reading the preview…</source>
        <translation>プレビューを読み込み中…</translation>
    </message>
</context>
<context>
    <name>x3f::MyScrollView</name>
    <message>
        <source>Drop X3F files or folders here</source>
        <translation>ここにX3Fファイルやフォルダーをドロップ</translation>
    </message>
    <message>
        <source>Not added, as a run is in progress: the files dragged onto the window. Drop them again once the run is over.</source>
        <translation>実行中のため、ウィンドウにドラッグされたファイルは追加しませんでした。実行が終わってから、もう一度ドロップしてください。</translation>
    </message>
</context>
<context>
    <name>x3f::PreviewReader</name>
    <message>
        <source>The file could not be opened, so there is no preview.</source>
        <translation>ファイルを開けなかったため、プレビューはありません。</translation>
    </message>
    <message>
        <source>The file could not be read, so there is no preview.</source>
        <translation>ファイルを読めなかったため、プレビューはありません。</translation>
    </message>
    <message>
        <source>This file has no JPEG preview.</source>
        <translation>このファイルには JPEG プレビューがありません。</translation>
    </message>
    <message>
        <source>The preview is too large to show.</source>
        <translation>プレビューが大きすぎて表示できません。</translation>
    </message>
    <message>
        <source>The preview could not be decoded.</source>
        <translation>プレビューを復号できませんでした。</translation>
    </message>
</context>
<context>
    <name>x3f::UndoLastRun</name>
    <message>
        <source>Undo Last Run</source>
        <translation>前回の実行を取り消す</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>元に戻す</translation>
    </message>
    <message>
        <source>Put back the files of the last run as they were? Files to put back: %1.</source>
        <translation>前回の実行で修正したファイルを元に戻しますか? 元に戻すファイル: %1 個。</translation>
    </message>
    <message>
        <source>The corrected files go to the Trash. The run made no backup copies (.old), so none is deleted.</source>
        <translation>修正したファイルはゴミ箱に移します。前回の実行ではバックアップコピー（.old）を作っていないため、削除するものはありません。</translation>
    </message>
    <message>
        <source>The corrected files go to the Trash. Backup copies (.old) the run made, to be deleted: %1; any of them changed since the run is kept.</source>
        <translation>修正したファイルはゴミ箱に移します。前回の実行で作ったバックアップコピー（.old）は削除します: %1 個。ただし、実行後に変更されたものは残します。</translation>
    </message>
    <message numerus="yes">
        <source>Undo: %n file(s) put back, </source>
        <translation>
            <numerusform>取り消し: %n 個のファイルを元に戻しました。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n left as they were.</source>
        <translation>
            <numerusform>%n 個はそのままです。</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>x3f::WindowArguments</name>
    <message>
        <source>Corrects the capture time (TIME) of X3F raw files from the date in their Exif preview.</source>
        <translation>X3F RAWファイルの撮影日時（TIME）を、埋め込みプレビューのExifの日時に合わせて修正します。</translation>
    </message>
    <message>
        <source>An X3F file, or a folder of them, to put on the list.</source>
        <translation>リストに追加するX3Fファイル、またはX3Fファイルのあるフォルダー。</translation>
    </message>
</context>
</TS>
