<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>MainWindowController</name>
    <message>
        <location filename="../ui/mainwindow.ui" line="14"/>
        <location filename="../build-ui/ui/x3f_ui_autogen/include/ui_mainwindow.h" line="193"/>
        <source>X3F Time Fix</source>
        <translation>X3F Time Fix</translation>
    </message>
    <message>
        <location filename="../ui/mainwindow.ui" line="43"/>
        <location filename="../build-ui/ui/x3f_ui_autogen/include/ui_mainwindow.h" line="198"/>
        <source>Drop X3F files here, or add them with Add…</source>
        <translation>ここにX3Fファイルをドロップするか、「追加…」で追加してください</translation>
    </message>
    <message>
        <location filename="../ui/mainwindow.ui" line="52"/>
        <location filename="../ui/mainwindow.ui" line="152"/>
        <location filename="../build-ui/ui/x3f_ui_autogen/include/ui_mainwindow.h" line="194"/>
        <location filename="../build-ui/ui/x3f_ui_autogen/include/ui_mainwindow.h" line="200"/>
        <source>&amp;Add…</source>
        <translation>追加(&amp;A)…</translation>
    </message>
    <message>
        <location filename="../ui/mainwindow.ui" line="59"/>
        <location filename="../build-ui/ui/x3f_ui_autogen/include/ui_mainwindow.h" line="201"/>
        <source>&amp;Remove</source>
        <translation>削除(&amp;R)</translation>
    </message>
    <message>
        <location filename="../ui/mainwindow.ui" line="73"/>
        <location filename="../build-ui/ui/x3f_ui_autogen/include/ui_mainwindow.h" line="203"/>
        <source>Keep a copy of each file, with the extension .old, before correcting it</source>
        <translation>修正の前に、各ファイルのコピーを拡張子 .old で残します</translation>
    </message>
    <message>
        <location filename="../ui/mainwindow.ui" line="76"/>
        <location filename="../build-ui/ui/x3f_ui_autogen/include/ui_mainwindow.h" line="205"/>
        <source>Make a &amp;backup</source>
        <translation>バックアップを作成(&amp;B)</translation>
    </message>
    <message>
        <location filename="../ui/mainwindow.ui" line="83"/>
        <location filename="../build-ui/ui/x3f_ui_autogen/include/ui_mainwindow.h" line="207"/>
        <source>Correct the capture time of every file in the list</source>
        <translation>リストのすべてのファイルの撮影日時を修正します</translation>
    </message>
    <message>
        <location filename="../ui/mainwindow.ui" line="86"/>
        <location filename="../build-ui/ui/x3f_ui_autogen/include/ui_mainwindow.h" line="209"/>
        <source>&amp;Change</source>
        <translation>変更(&amp;C)</translation>
    </message>
    <message>
        <location filename="../ui/mainwindow.ui" line="130"/>
        <location filename="../ui/mainwindow.ui" line="168"/>
        <location filename="../build-ui/ui/x3f_ui_autogen/include/ui_mainwindow.h" line="196"/>
        <location filename="../build-ui/ui/x3f_ui_autogen/include/ui_mainwindow.h" line="210"/>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <location filename="../ui/mainwindow.ui" line="141"/>
        <location filename="../build-ui/ui/x3f_ui_autogen/include/ui_mainwindow.h" line="211"/>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <location filename="../ui/mainwindow.ui" line="160"/>
        <location filename="../build-ui/ui/x3f_ui_autogen/include/ui_mainwindow.h" line="195"/>
        <source>&amp;Print Log…</source>
        <translation>ログを印刷(&amp;P)…</translation>
    </message>
</context>
<context>
    <name>x3f::FileListModel</name>
    <message>
        <location filename="../ui/file_list_model.cpp" line="39"/>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
</context>
<context>
    <name>x3f::LogTextView</name>
    <message>
        <location filename="../ui/log_text_view.cpp" line="46"/>
        <source>Print Log</source>
        <translation>ログの印刷</translation>
    </message>
    <message>
        <location filename="../ui/log_text_view.cpp" line="167"/>
        <source>X3F Time Fix</source>
        <translation>X3F Time Fix</translation>
    </message>
    <message>
        <location filename="../ui/log_text_view.cpp" line="184"/>
        <source>page %1 of %2</source>
        <translation>%1 / %2 ページ</translation>
    </message>
</context>
<context>
    <name>x3f::DisplayCheck</name>
    <message>
        <location filename="../ui/display_check.cpp" line="91"/>
        <source>x3f-timefix: no display to open the window on (none is set in DISPLAY or WAYLAND_DISPLAY, or it does not answer); use %1 instead.</source>
        <translation>x3f-timefix: ウィンドウを開くディスプレイがありません（DISPLAY にも WAYLAND_DISPLAY にも設定がないか、応答がありません）。代わりに %1 を使ってください。</translation>
    </message>
</context>
<context>
    <name>x3f::WindowArguments</name>
    <message>
        <location filename="../ui/window_arguments.cpp" line="11"/>
        <source>Corrects the capture time (TIME) of X3F raw files from the date in their Exif preview.</source>
        <translation>X3F RAWファイルの撮影日時（TIME）を、埋め込みプレビューのExifの日時に合わせて修正します。</translation>
    </message>
    <message>
        <location filename="../ui/window_arguments.cpp" line="16"/>
        <source>An X3F file to put on the list.</source>
        <translation>リストに追加するX3Fファイル。</translation>
    </message>
</context>
<context>
    <name>x3f::MainWindowController</name>
    <message>
        <location filename="../ui/main_window_controller.cpp" line="115"/>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <location filename="../ui/main_window_controller.cpp" line="215"/>
        <source>Add X3F Files</source>
        <translation>X3Fファイルの追加</translation>
    </message>
    <message>
        <location filename="../ui/main_window_controller.cpp" line="222"/>
        <source>X3F files (*.X3F)</source>
        <translation>X3Fファイル (*.X3F)</translation>
    </message>
</context>
</TS>
