<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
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
        <translation>needs no correction.</translation>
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
        <translation>% finished</translation>
    </message>
</context>
</TS>
