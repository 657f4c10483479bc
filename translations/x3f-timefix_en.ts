<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>CauseText</name>
    <message>
        <source>no space left on the disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>your disk quota is used up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no such file or directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk reported an input/output error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>opening the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>reading the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>making the backup copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>writing the corrected copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>moving the file to the Trash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>writing the Trash&apos;s information file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>saving the copies to the disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>putting the corrected copy in place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>saving the folder to the disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>larger than any X3F file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file changed while it was read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the path passes through a link that another user made</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the name is not valid in the file system&apos;s encoding</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another file was put at the path while it was treated</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no PROP entry in the section directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the section directory or the property list runs past the end of the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no property list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no TIME property</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no Exif block in the preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no Exif IFD pointer in the preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Exif block of the preview runs past the end of the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no Exif date (DateTimeDigitized) in the preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the camera&apos;s clock was not set: the Exif date is blank or zero</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Exif date is before 2008</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Exif date has no month or no day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Exif date is not a date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the TIME value is not ten characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 while %2</source>
        <comment>an error, and the step it stopped</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed</source>
        <comment>a step</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the backup %1 was kept</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1; the backup %2 was kept</source>
        <comment>a cause, and the backup left beside the file</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TIME %1 (%2) became %3 (%4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TIME %1 (%2) already equals the Exif date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another file was put in place of a copy this program made</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not an X3F file: it does not begin with the X3F signature FOVb</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is cut short: it ends inside the X3F header</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no section directory: the X3F file may be cut short or damaged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder is not writable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Trash on this disk is not used: its folder belongs to another user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Trash on this disk is not used: its folder is a link, or not a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this file has no TIME property to correct; files of X3F 4.x cameras carry none</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Exif date is after 2106 and cannot be stored in TIME</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>other users than you may write to the record, so it is not trusted; it can be used again once only you may write to it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>other users than you may write to the folder that keeps the run records, so no record in it is trusted; they can be used again once only you may write to the folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the record is a link, and a link is not followed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the record is not a file of yours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its folder was replaced since the folder was listed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the path, or a name in it, is too long</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Try &apos;x3f-timefix-cli --help&apos; for more information.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No PATH given.</source>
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
        <source>Usage: x3f-timefix-cli [OPTION]... PATH...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sets the capture time (TIME) of X3F raw files to the date in their Exif
preview. A folder stands for every X3F file under it; hidden files and
folders are left out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <comment>a failure line and its cause</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the file&apos;s modification time instead of setting it to the time of the correction.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Put back the originals of your newest run, or with --undo=RUN of the run named RUN (see --list-runs); the corrected files go to the Trash.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List the recorded runs: start time, folder, files corrected, and whether they can be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--undo and --list-runs cannot be given together.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>can be undone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be undone</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1  %2  %3  %n file(s)  %4</source>
        <translation>
            <numerusform>%1  %2  %3  %n file  %4</numerusform>
            <numerusform>%1  %2  %3  %n files  %4</numerusform>
        </translation>
    </message>
    <message>
        <source>No run has been recorded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) put back, </source>
        <translation>
            <numerusform>%n file put back, </numerusform>
            <numerusform>%n files put back, </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n left as they were.</source>
        <translation>
            <numerusform>%n left as it was.</numerusform>
            <numerusform>%n left as they were.</numerusform>
        </translation>
    </message>
    <message>
        <source>Show version information.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>License MIT: &lt;https://opensource.org/licenses/MIT&gt;.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>write error: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>undone</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n undone</source>
        <comment>files of a run</comment>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n can still be undone</source>
        <comment>files of a run</comment>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n cannot be undone</source>
        <comment>files of a run</comment>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>%1, %2</source>
        <comment>the parts of a run&apos;s state</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no recorded run named %1; --list-runs shows the recorded runs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--undo undoes one run: give it once.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--undo=RUN needs the name of a run (see --list-runs); --undo alone undoes the newest.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show only the files that could not be treated or have no usable Exif date, and the summary.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The record of the run %1 is there but cannot be read (%2); it cannot be undone until it can be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1  the record cannot be read (%2)</source>
        <comment>a run of --list-runs</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder of the run records, %1, cannot be used (%2); no run can be undone until it can be.</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--list-runs takes no PATH, and no option but --quiet and --json.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write one JSON object a line on standard output for each file (for --list-runs, each run) instead of the log; see below.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The run %1 was undone already (its record was last written at %2): nothing is left to put back.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--undo takes no PATH, and no option but --quiet.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DiskNoteText</name>
    <message>
        <source>%1 has other names (hard links); they still show the file as it was.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be given the original&apos;s owner and group.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be given the original&apos;s permissions.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be given the original&apos;s extended attribute %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be given the original&apos;s times.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 passes through a link that another user made in a folder not theirs; it is not followed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is larger than any X3F file (%2 bytes) and is not read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was corrected, but the run&apos;s record could not be written: it cannot be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was corrected, but the run&apos;s record could not be written (%2): it cannot be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not the corrected file: another file took its place before it was renamed there. The file as it was is in the Trash: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was corrected, but its folder could not be synced: the change may not survive a power cut.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was kept as the backup, but its folder could not be synced: it may not survive a power cut.</source>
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
    <message>
        <source>UndoStart</source>
        <translation>Undo started.</translation>
    </message>
    <message>
        <source>UndoFileRestored</source>
        <translation>was put back as it was; the corrected file is in the Trash.</translation>
    </message>
    <message>
        <source>UndoFileAlreadyUndone</source>
        <translation>was put back already.</translation>
    </message>
    <message>
        <source>UndoFileChanged</source>
        <translation>has changed since the run (edited, corrected again, moved or replaced) and is left as it is.</translation>
    </message>
    <message>
        <source>UndoOriginalGone</source>
        <translation>is left as it is: its original is no longer in the Trash.</translation>
    </message>
    <message>
        <source>UndoRestoredByHand</source>
        <translation>is left as it is: its original is back at its path already.</translation>
    </message>
    <message>
        <source>UndoOriginalChanged</source>
        <translation>is left as it is: the original&apos;s entry in the Trash has changed since the run.</translation>
    </message>
    <message>
        <source>UndoFolderChanged</source>
        <translation>is left as it is: its folder is gone, or is no longer the one the run treated.</translation>
    </message>
    <message>
        <source>UndoFileFailed</source>
        <translation>could not be put back and is left as it is.</translation>
    </message>
    <message>
        <source>UndoComplete</source>
        <translation>Undo complete.</translation>
    </message>
    <message>
        <source>UndoStopped</source>
        <translation>Undo stopped; undo again to put back the files that are left.</translation>
    </message>
    <message>
        <source>UndoNoRun</source>
        <translation>There is no run to undo.</translation>
    </message>
    <message>
        <source>UndoInUse</source>
        <translation>The run is still going, or another undo has it; try again once it has ended.</translation>
    </message>
    <message>
        <source>UndoUnreadable</source>
        <translation>The run&apos;s record could not be read.</translation>
    </message>
    <message>
        <source>BackupTurnedOn</source>
        <translation>and the files after it are backed up: the backup box was ticked during the run.</translation>
    </message>
    <message>
        <source>BackupTurnedOff</source>
        <translation>and the files after it are not backed up: the backup box was cleared during the run.</translation>
    </message>
    <message>
        <source>RunNotRecorded</source>
        <translation>The run&apos;s record could not be written: its files cannot be undone.</translation>
    </message>
    <message>
        <source>UndoFileUnfinished</source>
        <translation>was put back as it was, but the undo could not finish; undo the run again to finish it.</translation>
    </message>
    <message>
        <source>UndoFileEditedInPlace</source>
        <translation>was changed since the run in place, its size and time kept, and is left as it is with the change; the file as it was before the run stays in the Trash.</translation>
    </message>
</context>
<context>
    <name>RunSummary</name>
    <message numerus="yes">
        <source>%n file(s) would be corrected</source>
        <comment>summary</comment>
        <translation>
            <numerusform>%n file would be corrected</numerusform>
            <numerusform>%n files would be corrected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) corrected</source>
        <comment>summary</comment>
        <translation>
            <numerusform>%n file corrected</numerusform>
            <numerusform>%n files corrected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n could not be treated</source>
        <comment>summary</comment>
        <translation>
            <numerusform>%n could not be treated</numerusform>
            <numerusform>%n could not be treated</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s)</source>
        <comment>summary: not started</comment>
        <translation>
            <numerusform>%n file</numerusform>
            <numerusform>%n files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n already right</source>
        <comment>summary</comment>
        <translation>
            <numerusform>%n already right</numerusform>
            <numerusform>%n already right</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n without a usable Exif date</source>
        <comment>summary</comment>
        <translation>
            <numerusform>%n without a usable Exif date</numerusform>
            <numerusform>%n without a usable Exif date</numerusform>
        </translation>
    </message>
    <message>
        <source>%1, %2, %3, %4.</source>
        <comment>summary</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2, %3, %4; stopped before %5.</source>
        <comment>summary</comment>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n with no TIME to correct</source>
        <comment>summary</comment>
        <translation>
            <numerusform>%n with no TIME to correct</numerusform>
            <numerusform>%n with no TIME to correct</numerusform>
        </translation>
    </message>
    <message>
        <source>%1, %2, %3, %4, %5.</source>
        <comment>summary</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2, %3, %4, %5; stopped before %6.</source>
        <comment>summary</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UndoLines</name>
    <message>
        <source>noting the undo in the run&apos;s record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>moving the corrected file to the Trash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>noting the corrected file&apos;s place in the Trash in the run&apos;s record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>putting the original back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>removing the corrected file&apos;s second name from the Trash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>removing the backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>removing the original&apos;s information file from the Trash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>noting the file as undone in the run&apos;s record</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
