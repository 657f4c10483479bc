<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>CommandLine</name>
    <message>
        <source>Usage: x3f-timefix-cli [--no-backup] [--dry-run] PATH...</source>
        <translation>使い方: x3f-timefix-cli [--no-backup] [--dry-run] PATH...</translation>
    </message>
    <message>
        <source>Try &apos;x3f-timefix-cli --help&apos; for more information.</source>
        <translation>詳しくは &apos;x3f-timefix-cli --help&apos; を実行してください。</translation>
    </message>
    <message>
        <source>No PATH given.</source>
        <translation>PATH が指定されていません。</translation>
    </message>
    <message>
        <source>Sets the capture time (TIME) of X3F raw files to the date in their Exif preview.
A folder stands for every X3F file under it.</source>
        <translation>X3F RAW ファイルの撮影日時 (TIME) を、Exif プレビューの日時に合わせます。
フォルダーを指定すると、その下のすべての X3F ファイルが対象になります。</translation>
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
        <source>not a date</source>
        <translation>日時ではありません</translation>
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
        <translation>は読み出し専用です。</translation>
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
</context>
</TS>
