<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>MainWindowController</name>
    <message>
        <source>X3F Time Fix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files to correct</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The X3F files that Change treats, one a row: the file, its TIME now, its Exif date and what a run will do with it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop X3F files or folders here, or add them with Add…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose X3F files to add to the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Add…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Take the selected files off the list; the files themselves stay as they are</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make a backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep a copy of each file, with the extension .old, before correcting it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make a &amp;backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Correct the capture time of every file in the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop the run once the file being corrected is done (Esc)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How much of the run, or of the undo, is done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Activity &amp;log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Activity log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every step of the runs, one line each with its time; the newest line is the last</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close X3F Time Fix; a run in progress stops after the file it is treating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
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
        <source>&amp;Undo Last Run</source>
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
    <message>
        <source>&amp;Print Log…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected file&apos;s whole path and what a run will do with it</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Displays help on commandline options.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>x3f::DisplayCheck</name>
    <message>
        <source>x3f-timefix: no display to open the window on (none is set in DISPLAY or WAYLAND_DISPLAY, or it does not answer); use %1 instead.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>x3f::FileListModel</name>
    <message>
        <source>Checking…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TIME %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Will be corrected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Already right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing to correct: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No usable Exif date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No usable Exif date: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not be corrected: the file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not be corrected: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot be corrected: the file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot be corrected: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot be read: the file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TIME now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exif date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>x3f::LogTextView</name>
    <message>
        <source>Print Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X3F Time Fix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>page %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X3F Time Fix – Activity Log</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>x3f::MainWindowController</name>
    <message>
        <source>&lt;b&gt;Before the first Change:&lt;/b&gt; each file that is corrected goes, as it was, to your Trash, and with &lt;i&gt;Make a backup&lt;/i&gt; a copy named like IMG0001.old is made beside it. To go back, choose Edit ▸ Undo Last Run, or restore the file from the Trash in your file manager. &lt;a href=&quot;hide&quot;&gt;Got it&lt;/a&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size grip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag to resize the window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching for X3F files… (Esc stops)</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Searching %1 for X3F files: %n found so far… (Esc stops)</source>
        <translation>
            <numerusform>Searching %1 for X3F files: %n found so far… (Esc stops)</numerusform>
            <numerusform>Searching %1 for X3F files: %n found so far… (Esc stops)</numerusform>
        </translation>
    </message>
    <message>
        <source>The search for X3F files was stopped; the files it had found were not added.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping once the file being corrected is done…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About X3F Time Fix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;X3F Time Fix&lt;/b&gt; %1&lt;/p&gt;&lt;p&gt;Corrects the capture time (TIME) recorded in X3F raw files from the Exif date of their embedded preview.&lt;/p&gt;&lt;p&gt;Released under the MIT licence.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No help viewer is set up for manual pages; run &quot;man x3f-timefix&quot; in a terminal.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1% – %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit X3F Time Fix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A run is in progress. Stop it once the file being corrected is done, and quit?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No file is left half-done; the files not started yet stay as they are.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop and Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Not added, as a run is in progress: what was opened with the program meanwhile (%n name(s)). Open it again once the run is over.</source>
        <translation>
            <numerusform>Not added, as a run is in progress: what was opened with the program meanwhile (%n name). Open it again once the run is over.</numerusform>
            <numerusform>Not added, as a run is in progress: what was opened with the program meanwhile (%n names). Open it again once the run is over.</numerusform>
        </translation>
    </message>
    <message>
        <source>Add X3F Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add the X3F Files of a Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X3F files (*.X3F)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Containing Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Split between the list and the log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up and Down give the list or the log more room</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>x3f::MyScrollView</name>
    <message>
        <source>Not added, as a run is in progress: the files dragged onto the window. Drop them again once the run is over.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop X3F files or folders here</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>x3f::UndoLastRun</name>
    <message>
        <source>Undo Last Run</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Put back the files of the last run as they were? Files to put back: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The corrected files go to the Trash. Backup copies (.old) the run made, to be deleted: %1; any of them changed since the run is kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The corrected files go to the Trash. The run made no backup copies (.old), so none is deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Undo: %n file(s) put back, </source>
        <translation>
            <numerusform>Undo: %n file put back, </numerusform>
            <numerusform>Undo: %n files put back, </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n left as they were.</source>
        <translation>
            <numerusform>%n left as it was.</numerusform>
            <numerusform>%n left as they were.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>x3f::WindowArguments</name>
    <message>
        <source>Corrects the capture time (TIME) of X3F raw files from the date in their Exif preview.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An X3F file, or a folder of them, to put on the list.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
