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
        <source>Drop X3F files here, or add them with Add…</source>
        <translation>ここにX3Fファイルをドロップするか、「追加…」で追加してください</translation>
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
</context>
<context>
    <name>x3f::UndoLastRun</name>
    <message>
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Undo Last Run</source>
        <translation>前回の実行を取り消す(&amp;U)</translation>
    </message>
    <message>
        <source>Undo Last Run</source>
        <translation>前回の実行を取り消す</translation>
    </message>
    <message>
        <source>Put back the files of the last run as they were? Files to put back: %1. The corrected files go to the Trash.</source>
        <translation>前回の実行で修正したファイルを元に戻しますか? 元に戻すファイル: %1 個。修正したファイルはゴミ箱に移します。</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>取り消す</translation>
    </message>
</context>
<context>
    <name>x3f::WindowArguments</name>
    <message>
        <source>Corrects the capture time (TIME) of X3F raw files from the date in their Exif preview.</source>
        <translation>X3F RAWファイルの撮影日時（TIME）を、埋め込みプレビューのExifの日時に合わせて修正します。</translation>
    </message>
    <message>
        <source>An X3F file to put on the list.</source>
        <translation>リストに追加するX3Fファイル。</translation>
    </message>
</context>
</TS>
