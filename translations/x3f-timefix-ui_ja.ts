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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add &amp;Folder…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Clear List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X3F Time Fix &amp;Manual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About X3F Time Fix</source>
        <translation type="unfinished"></translation>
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
    <message>
        <source>%1% – %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add the X3F Files of a Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Containing Folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>x3f::MyScrollView</name>
    <message>
        <source>Drop X3F files or folders here</source>
        <translation type="unfinished"></translation>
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
