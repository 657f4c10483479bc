/*
 * Puts what became of a file into two parallel forms: sentences in the user's language and fixed
 * keys for machine-readable output. Both forms read a FailureCause in the same order: a rule
 * decides alone, and otherwise the step and the error are joined. Errors are told apart by their
 * category first, since the same number means different things in different ones. outcomeText()
 * builds a file's closing words from causeText() and utcDateText(), and outcomeMessage() puts the
 * path before them. The only state kept is the C library locale, made on first use, but the
 * sentences come out translated only once the application's translators are installed.
 */
#include "batch/cause_text.h"

#include "batch/log_lines.h"
#include "batch/shown_path.h"
#include "disk/own_refusal.h"

#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string.h>

#include <locale.h>

namespace x3f {

namespace {

// Holds the sentences because free functions have no tr() of their own. The name given to the
// macro is the context that translations are looked up under, so changing it would lose them.
// There are only static functions, and no object is needed.
class CauseText {
    Q_DECLARE_TR_FUNCTIONS(CauseText)

public:
    // Takes an errno number. An empty result means that there are no words of our own for it, and
    // systemErrorText() then asks the C library.
    static QString ownErrorText(int error)
    {
        switch (error) {
        case ENOSPC:
            return tr("no space left on the disk");
        case EDQUOT:
            return tr("your disk quota is used up");
        // The user reads the same words for both; errorKey() still keeps them apart as "EACCES"
        // and "EPERM".
        case EACCES:
        case EPERM:
            return tr("permission denied");
        case EROFS:
            return tr("the disk is read-only");
        case ENOENT:
            return tr("no such file or directory");
        case EIO:
            return tr("the disk reported an input/output error");
        case ENAMETOOLONG:
            return tr("the path, or a name in it, is too long");
        default:
            return {};
        }
    }

    // As with ownErrorText(), an empty result sends systemErrorText() on to its next source.
    static QString ownRefusalText(disk::OwnRefusal refusal)
    {
        switch (refusal) {
        case disk::OwnRefusal::RecordOpenToOthers:
            return tr("other users than you may write to the record, so it is not trusted; "
                      "it can be used again once only you may write to it");
        case disk::OwnRefusal::RunsFolderOpenToOthers:
            return tr("other users than you may write to the folder that keeps the run records, so no record "
                      "in it is trusted; they can be used again once only you may write to the folder");
        case disk::OwnRefusal::RecordIsLink:
            return tr("the record is a link, and a link is not followed");
        case disk::OwnRefusal::RecordNotOwn:
            return tr("the record is not a file of yours");
        }
        // The caller casts a plain error value to the enumeration, so a number that is no
        // enumerator can arrive here.
        return {};
    }

    // Each phrase has to read well in two sentences: after "while" in errorWhile(), and before
    // "failed" in stepFailed(). Step::Sync gives "no space left on the disk while saving the
    // copies to the disk" with ENOSPC, and "saving the copies to the disk failed" without an
    // error.
    static QString stepText(FailureCause::Step step)
    {
        using Step = FailureCause::Step;
        switch (step) {
        // Leads to the empty text, which causeText() takes as no step.
        case Step::None:
            break;
        case Step::Open:
            return tr("opening the file");
        case Step::Read:
            return tr("reading the file");
        case Step::BackupCopy:
            return tr("making the backup copy");
        case Step::TemporaryFile:
            return tr("writing the corrected copy");
        case Step::TrashEntry:
            return tr("moving the file to the Trash");
        case Step::TrashInfo:
            return tr("writing the Trash's information file");
        case Step::Sync:
            return tr("saving the copies to the disk");
        case Step::Rename:
            return tr("putting the corrected copy in place");
        case Step::FolderSync:
            return tr("saving the folder to the disk");
        }
        return {};
    }

    // Unlike a step's phrase, each of these is a full explanation: causeText() returns it alone,
    // with neither step nor error added.
    static QString ruleText(FailureCause::Rule rule)
    {
        using Rule = FailureCause::Rule;
        switch (rule) {
        case Rule::None:
            break;
        case Rule::NotRegularFile:
            return tr("not a regular file");
        case Rule::TooLarge:
            return tr("larger than any X3F file");
        case Rule::ChangedWhileRead:
            return tr("the file changed while it was read");
        case Rule::LinkOfAnotherUser:
            return tr("the path passes through a link that another user made");
        case Rule::NameNotText:
            return tr("the name is not valid in the file system's encoding");
        case Rule::PathReplaced:
            return tr("another file was put at the path while it was treated");
        case Rule::FolderReplaced:
            return tr("its folder was replaced since the folder was listed");
        case Rule::CopyReplaced:
            return tr("another file was put in place of a copy this program made");
        case Rule::TrashOfAnotherUser:
            return tr("the Trash on this disk is not used: its folder belongs to another user");
        case Rule::TrashNotAFolder:
            return tr("the Trash on this disk is not used: its folder is a link, or not a folder");
        case Rule::FolderNotWritable:
            return tr("the folder is not writable");
        case Rule::EmptyFile:
            return tr("the file is empty");
        case Rule::NotX3FFile:
            return tr("not an X3F file: it does not begin with the X3F signature FOVb");
        case Rule::CutShort:
            return tr("the file is cut short: it ends inside the X3F header");
        case Rule::NoSectionDirectory:
            return tr("no section directory: the X3F file may be cut short or damaged");
        case Rule::NoPropEntry:
            return tr("no PROP entry in the section directory");
        case Rule::PropertiesOutside:
            return tr("the section directory or the property list runs past the end of the file");
        case Rule::NoProperties:
            return tr("no property list");
        case Rule::NoTimeProperty:
            return tr("no TIME property");
        case Rule::NoTimeToCorrect:
            return tr("this file has no TIME property to correct; files of X3F 4.x cameras carry none");
        case Rule::NoExifBlock:
            return tr("no Exif block in the preview");
        case Rule::NoExifPointer:
            return tr("no Exif IFD pointer in the preview");
        case Rule::ExifOutside:
            return tr("the Exif block of the preview runs past the end of the file");
        case Rule::NoDateTimeDigitized:
            return tr("no Exif date (DateTimeDigitized) in the preview");
        case Rule::CameraClockUnset:
            return tr("the camera's clock was not set: the Exif date is blank or zero");
        case Rule::DateBefore2008:
            return tr("the Exif date is before 2008");
        case Rule::DateAfter2106:
            return tr("the Exif date is after 2106 and cannot be stored in TIME");
        case Rule::DateWithoutDay:
            return tr("the Exif date has no month or no day");
        case Rule::ExifDateNotADate:
            return tr("the Exif date is not a date");
        case Rule::TimeValueNotTenDigits:
            return tr("the TIME value is not ten characters");
        }
        return {};
    }

    // The second argument of tr() is a note for the translator, but it is also part of what the
    // translation is looked up by; changing it needs the translations changed too.
    static QString errorWhile(const QString &error, const QString &step)
    {
        // Both texts go into one arg() call, which fills the places in a single pass. With chained
        // calls, a "%2" inside the error's text would itself be replaced by the step.
        return tr("%1 while %2", "an error, and the step it stopped").arg(error, step);
    }
    static QString stepFailed(const QString &step) { return tr("%1 failed", "a step").arg(step); }
    // A backup can be kept without a cause that has words, so there is a sentence that does
    // without the leading "cause; ". The single arg() call matters here as well, since a file name
    // may contain a percent sign and a digit.
    static QString backupKept(const QString &cause, const QString &backup)
    {
        if (cause.isEmpty())
            return tr("the backup %1 was kept").arg(backup);
        return tr("%1; the backup %2 was kept", "a cause, and the backup left beside the file").arg(cause, backup);
    }
    // For example "TIME 1199145600 (2008-01-01 00:00:00 UTC) became 1199149200 (2008-01-01
    // 01:00:00 UTC)".
    static QString corrected(const QString &oldValue, const QString &oldDate, const QString &newValue,
                             const QString &newDate)
    {
        return tr("TIME %1 (%2) became %3 (%4)").arg(oldValue, oldDate, newValue, newDate);
    }
    static QString alreadyCorrect(const QString &value, const QString &date)
    {
        return tr("TIME %1 (%2) already equals the Exif date").arg(value, date);
    }
    static QString notADate() { return tr("not a date"); }
};

// The user's locale for the C library's messages, made once: strerror_l
// is safe from any thread, where strerror is not.
locale_t messagesLocale()
{
    // The language initialises a local static once, even when several threads arrive together. The
    // locale is kept until the program ends, so no caller may free it.
    static const locale_t locale = [] {
        // The empty name takes the locale from the environment. LC_CTYPE goes with LC_MESSAGES
        // because it sets the encoding that the messages come in.
        const locale_t users = ::newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "", locale_t(nullptr));
        // The environment may name a locale that is not installed; the C library's untranslated
        // messages then serve. Should this fail too, the result is null, which systemErrorText()
        // checks for.
        return users ? users : ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    }();
    return locale;
}

} // namespace

// Tries its sources from the most helpful to the most general: our own words, the C library's
// message, then the category's.
QString systemErrorText(const std::error_code &error)
{
    // An error code counts as unset when its value is 0, whatever its category.
    if (!error)
        return {};
    // Only here is the value taken as an errno. A code in std::system_category() with the same
    // number does not match and ends at message() below.
    if (error.category() == std::generic_category()) {
        if (QString own = CauseText::ownErrorText(error.value()); !own.isEmpty())
            return own;
        // The text is copied into the QString at once, because a later strerror_l() call in the
        // same thread may overwrite it.
        if (const locale_t locale = messagesLocale())
            return QString::fromLocal8Bit(::strerror_l(error.value(), locale));
    }
    if (error.category() == disk::ownRefusalCategory()) {
        if (QString own = CauseText::ownRefusalText(disk::OwnRefusal(error.value())); !own.isEmpty())
            return own;
    }
    // For the other categories, and for numbers that the sources above have no words for.
    return QString::fromStdString(error.message());
}

// For a step that FailureCause does not name, which the caller words itself. The error must be
// set: an unset one has no text to put before "while".
QString errorWhileText(const std::error_code &error, const QString &step)
{
    return CauseText::errorWhile(systemErrorText(error), step);
}

// A rule comes first and hides any step or error set beside it, because it already says why the
// file was refused.
QString causeText(const FailureCause &cause)
{
    if (cause.rule != FailureCause::Rule::None)
        return CauseText::ruleText(cause.rule);
    const QString step = CauseText::stepText(cause.step);
    // An error without a step stands alone: "permission denied" rather than "permission denied
    // while opening the file".
    if (cause.error)
        return step.isEmpty() ? systemErrorText(cause.error) : CauseText::errorWhile(systemErrorText(cause.error), step);
    // A refused opening without an error says no more than its result.
    if (step.isEmpty() || cause.step == FailureCause::Step::Open)
        return {};
    return CauseText::stepFailed(step);
}

namespace {

// Each case names its key, with no default: a new step, rule or result
// does not build without a warning until it has one.
const char *stepKey(FailureCause::Step step)
{
    using Step = FailureCause::Step;
    switch (step) {
    case Step::None:
        return "";
    case Step::Open:
        return "open";
    case Step::Read:
        return "read";
    case Step::BackupCopy:
        return "backup-copy";
    case Step::TemporaryFile:
        return "temporary-file";
    case Step::TrashEntry:
        return "trash-entry";
    case Step::TrashInfo:
        return "trash-info";
    case Step::Sync:
        return "sync";
    case Step::Rename:
        return "rename";
    case Step::FolderSync:
        return "folder-sync";
    }
    // A value that is no enumerator gets the same empty key as Step::None, so causeKey() treats it
    // as no step.
    return "";
}

// The spellings are output that scripts may compare with, so the wording in ruleText() can change
// freely while these must stay.
const char *ruleKey(FailureCause::Rule rule)
{
    using Rule = FailureCause::Rule;
    switch (rule) {
    case Rule::None:
        return "";
    case Rule::NotRegularFile:
        return "not-regular-file";
    case Rule::TooLarge:
        return "too-large";
    case Rule::ChangedWhileRead:
        return "changed-while-read";
    case Rule::LinkOfAnotherUser:
        return "link-of-another-user";
    case Rule::NameNotText:
        return "name-not-text";
    case Rule::PathReplaced:
        return "path-replaced";
    case Rule::FolderReplaced:
        return "folder-replaced";
    case Rule::CopyReplaced:
        return "copy-replaced";
    case Rule::TrashOfAnotherUser:
        return "trash-of-another-user";
    case Rule::TrashNotAFolder:
        return "trash-not-a-folder";
    case Rule::FolderNotWritable:
        return "folder-not-writable";
    case Rule::EmptyFile:
        return "empty-file";
    case Rule::NotX3FFile:
        return "not-x3f-file";
    case Rule::CutShort:
        return "cut-short";
    case Rule::NoSectionDirectory:
        return "no-section-directory";
    case Rule::NoPropEntry:
        return "no-prop-entry";
    case Rule::PropertiesOutside:
        return "properties-outside";
    case Rule::NoProperties:
        return "no-properties";
    case Rule::NoTimeProperty:
        return "no-time-property";
    case Rule::NoExifBlock:
        return "no-exif-block";
    case Rule::NoExifPointer:
        return "no-exif-pointer";
    case Rule::ExifOutside:
        return "exif-outside";
    case Rule::NoDateTimeDigitized:
        return "no-date-time-digitized";
    case Rule::CameraClockUnset:
        return "camera-clock-unset";
    case Rule::DateBefore2008:
        return "date-before-2008";
    case Rule::DateAfter2106:
        return "date-after-2106";
    case Rule::NoTimeToCorrect:
        return "no-time-to-correct";
    case Rule::DateWithoutDay:
        return "date-without-day";
    case Rule::ExifDateNotADate:
        return "exif-date-not-a-date";
    case Rule::TimeValueNotTenDigits:
        return "time-value-not-ten-digits";
    }
    return "";
}

// Returns null rather than an empty key for an unknown number, so that errorKey() can go on to its
// numbered form.
const char *ownRefusalKey(disk::OwnRefusal refusal)
{
    switch (refusal) {
    case disk::OwnRefusal::RecordOpenToOthers:
        return "record-open-to-others";
    case disk::OwnRefusal::RunsFolderOpenToOthers:
        return "runs-folder-open-to-others";
    case disk::OwnRefusal::RecordIsLink:
        return "record-is-link";
    case disk::OwnRefusal::RecordNotOwn:
        return "record-not-own";
    }
    return nullptr;
}

// "ENOSPC": the C library's name, the same in every language; a refusal by
// our own rule, its name as a rule's.
QString errorKey(const std::error_code &error)
{
    if (error.category() == std::generic_category()) {
        // strerrorname_np() returns null for a number that it has no name for; the form at the end
        // then applies.
        if (const char *name = ::strerrorname_np(error.value()))
            return QString::fromLatin1(name);
    }
    if (error.category() == disk::ownRefusalCategory()) {
        if (const char *key = ownRefusalKey(disk::OwnRefusal(error.value())))
            return QString::fromLatin1(key);
    }
    // Keeps the key from being empty for other categories and unknown numbers: value 5 in
    // std::system_category() gives "system-5".
    return QStringLiteral("%1-%2").arg(QString::fromLatin1(error.category().name())).arg(error.value());
}

} // namespace

// Follows the order of causeText(), with one difference: a failed opening without an error has no
// text there, but gives "open:failed" here.
QString causeKey(const FailureCause &cause)
{
    if (cause.rule != FailureCause::Rule::None)
        return QString::fromLatin1(ruleKey(cause.rule));
    const QString step = QString::fromLatin1(stepKey(cause.step));
    // BackupCopy with EDQUOT gives "backup-copy:EDQUOT"; without a step, ENOENT gives just
    // "ENOENT".
    if (cause.error)
        return step.isEmpty() ? errorKey(cause.error) : step + QLatin1Char(':') + errorKey(cause.error);
    if (step.isEmpty())
        return {};
    return step + QStringLiteral(":failed");
}

// Some of these keys, such as "no-time-property", are also a rule's key, so output has to keep the
// result and the cause in separate places.
QString resultKey(ConversionResult result)
{
    switch (result) {
    case ConversionResult::Corrected:
        return QStringLiteral("corrected");
    case ConversionResult::AlreadyCorrect:
        return QStringLiteral("already-right");
    case ConversionResult::NoUsableExifDate:
        return QStringLiteral("no-usable-exif-date");
    case ConversionResult::NotWritable:
        return QStringLiteral("not-writable");
    case ConversionResult::NotReadable:
        return QStringLiteral("not-readable");
    case ConversionResult::BackupOrTrashFailed:
        return QStringLiteral("backup-or-trash-failed");
    case ConversionResult::NoSectionDirectory:
        return QStringLiteral("no-section-directory");
    case ConversionResult::NoProperties:
        return QStringLiteral("no-properties");
    case ConversionResult::NoTimeProperty:
        return QStringLiteral("no-time-property");
    case ConversionResult::NoExifPointer:
        return QStringLiteral("no-exif-pointer");
    case ConversionResult::ExifDateInvalid:
        return QStringLiteral("exif-date-invalid");
    case ConversionResult::TimeValueMalformed:
        return QStringLiteral("time-value-malformed");
    case ConversionResult::WriteFailed:
        return QStringLiteral("write-failed");
    }
    // A value that is no enumerator still gets a key, its number.
    return QString::number(toInt(result));
}

QString utcDateText(double seconds)
{
    // The last moment that a four-digit year can show.
    constexpr double lastShown = 253402300799.0;
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. The upper limit is 9999-12-31 23:59:59 UTC. The check has to come before the cast
    // below, since converting a double that the integer type cannot hold is undefined.
    if (!(seconds >= 0 && seconds <= lastShown))
        return CauseText::notADate();
    // The cast drops a fraction of a second: 1199145600.9 shows as 2008-01-01 00:00:00.
    const CivilTimeFields f = civilTimeFields(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
    return QStringLiteral("%1-%2-%3 %4:%5:%6 UTC").arg(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

QString outcomeText(const ConversionOutcome &outcome)
{
    // The old value is shown as its own characters, while its date comes from the number that
    // leadingNumber() reads from them.
    const QString value = QString::fromStdString(outcome.currentValue);
    switch (outcome.result) {
    case ConversionResult::Corrected:
        // The new time is known only from the patch, so without one there is nothing to add, and
        // nothing may be read from it.
        if (!outcome.patch)
            return {};
        return CauseText::corrected(value, utcDateText(leadingNumber(outcome.currentValue)),
                                    QString::number(outcome.patch->newTime), utcDateText(outcome.patch->newTime));
    case ConversionResult::AlreadyCorrect:
        return CauseText::alreadyCorrect(value, utcDateText(leadingNumber(outcome.currentValue)));
    // All other results are explained by their cause. Unlike the key functions, this switch has a
    // default, so a new result lands here without a compiler warning.
    default:
        break;
    }
    const QString cause = causeText(outcome.cause);
    // An empty path means that no backup was left behind.
    if (outcome.keptBackup.empty())
        return cause;
    // The name without its folder is enough, as the backup lies beside the file. It goes through
    // shownPath(), as the paths in the log lines do.
    const std::string backupName = std::filesystem::path(outcome.keptBackup).filename().string();
    return CauseText::backupKept(cause, shownPath(backupName));
}

// The path goes in as given; a caller that prints the message as one line passes it in the form
// shownPath() returns.
QString outcomeMessage(const QString &path, const ConversionOutcome &outcome)
{
    const QString text = outcomeText(outcome);
    // Keeps a line with a path and nothing after the colon from being printed.
    if (text.isEmpty())
        return {};
    return path + QStringLiteral(": ") + text;
}

} // namespace x3f
