<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>CommandLine</name>
    <message>
        <source>Usage: x3f-timefix-cli [--no-backup] [--dry-run] PATH...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try &apos;x3f-timefix-cli --help&apos; for more information.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No PATH given.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sets the capture time (TIME) of X3F raw files to the date in their Exif preview.
A folder stands for every X3F file under it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make no backup copy (the file&apos;s name with the extension old).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only report what would be done; change nothing on disk.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An X3F file or a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is not an X3F file or a folder, and is not treated.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 files, %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 would be corrected: TIME %2 (%3) becomes %4 (%5).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a date</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MessageCatalogue</name>
    <message>
        <source>ConvertStart</source>
        <translation>Conversion started.</translation>
    </message>
    <message>
        <source>FileStart</source>
        <translation>is being checked.</translation>
    </message>
    <message>
        <source>FileEnd</source>
        <translation>was corrected.</translation>
    </message>
    <message>
        <source>FileNotNecessary</source>
        <translation>needs no correction, or has no usable Exif date.</translation>
    </message>
    <message>
        <source>FileX3F_IS_READONLY</source>
        <translation>is read-only.</translation>
    </message>
    <message>
        <source>FileX3F_CANNOT_READ</source>
        <translation>cannot be read.</translation>
    </message>
    <message>
        <source>FileCantBackUp</source>
        <translation>could not be backed up or moved to the Trash.</translation>
    </message>
    <message>
        <source>FileCantReadParam</source>
        <translation>could not be read as an X3F file, or could not be written.</translation>
    </message>
    <message>
        <source>FileCancel</source>
        <translation>was left unchanged.</translation>
    </message>
    <message>
        <source>ConvertComplete</source>
        <translation>Conversion complete.</translation>
    </message>
    <message>
        <source>ParcentFinished</source>
        <translation>%1% finished</translation>
    </message>
</context>
</TS>
