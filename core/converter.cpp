#include "core/converter.h"

#include "core/x3f_generation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace x3f {

namespace {

constexpr std::size_t timeDigits = 10;
constexpr std::uint64_t timePatchBytes = 2 * timeDigits + 2; // ten units and the terminator

// Why a file has no section directory that can be found. Only the words
// differ: the result is 500 in every case, and no file with a directory is
// refused for lacking the signature.
FailureCause::Rule missingDirectoryRule(const FileImage &image)
{
    using Rule = FailureCause::Rule;
    static constexpr std::uint8_t signature[] = {'F', 'O', 'V', 'b'};
    if (image.length() == 0)
        return Rule::EmptyFile;
    const std::size_t compared = std::size_t(std::min<std::uint64_t>(image.length(), sizeof signature));
    const auto start = image.block(0, compared);
    if (!start || !std::equal(start->begin(), start->end(), signature))
        return Rule::NotX3FFile;
    return image.length() <= sizeof signature ? Rule::CutShort : Rule::NoSectionDirectory;
}

// The decision on `image`, or, when a read from the file failed or the file
// changed while it was read (which `readFailure` then says), the decision
// on a file that could not be read at all: no bytes are content to judge.
CorrectionDecision decideOnWhatWasRead(const FileImage &image, PropertyList &propListDict, const Pauses &pauses,
                                       FailureCause &readFailure)
{
    CorrectionDecision decision = decideCorrection(image, propListDict, pauses);
    if (!readFailure.known())
        readFailure = image.failure();
    if (readFailure.known())
        return decideCorrection(FileImage(), propListDict, pauses);
    return decision;
}

} // namespace

double leadingNumber(const std::string &text)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    while (begin != end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r')))
        ++begin;
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';
    // from_chars takes a minus of its own, which would accept "--1" and "+-1".
    if (begin != end && *begin == '-')
        return 0;
    double value = 0;
    // from_chars never reads a locale and takes no hex here; it stops at the
    // end of the longest number, which is all that is wanted.
    if (std::from_chars(begin, end, value, std::chars_format::general).ec != std::errc{})
        return 0;
    return negative ? -value : value;
}

std::string backupPathFor(const std::string &path)
{
    return std::filesystem::path(path).replace_extension("old").string();
}

CorrectionDecision decideCorrection(const FileImage &image, PropertyList &propListDict, const Pauses &pauses)
{
    using Rule = FailureCause::Rule;
    CorrectionDecision decision;
    const auto fail = [&](ConversionResult code, Rule rule) {
        decision.result = code;
        decision.cause = FailureCause::refusedBy(rule);
        return decision;
    };
    if (image.length() <= 4)
        return fail(ConversionResult::NoSectionDirectory, missingDirectoryRule(image));

    const auto directory = findSectionDirectory(image, pauses);
    if (!directory)
        return fail(ConversionResult::NoSectionDirectory, missingDirectoryRule(image));

    // The Quattro cameras (X3F 4.x) write no PROP section, so no TIME: a
    // whole file of theirs has nothing to correct and is told so (301),
    // where a file of another generation without a TIME is damaged. One
    // whose directory or sections run past its end, or that does not end
    // with the pointer to its directory, is damaged whatever its version.
    const auto keepsNoTimeToCorrect = [&] {
        const auto version = headerVersion(image);
        return version && keepsNoTime(*version) && sectionDirectoryIsWhole(image, *directory);
    };
    const auto noTime = [&](ConversionResult code, Rule rule) {
        return keepsNoTimeToCorrect() ? fail(ConversionResult::NoUsableExifDate, Rule::NoTimeToCorrect)
                                      : fail(code, rule);
    };

    const auto prop = findPropSection(image, *directory, pauses);
    if (!prop.secpOffsetAddr) {
        if (prop.failure == PropSearchFailure::NoPropEntry)
            return noTime(ConversionResult::NoSectionDirectory, Rule::NoPropEntry);
        return fail(ConversionResult::NoSectionDirectory, Rule::PropertiesOutside);
    }

    const std::uint64_t secp = *prop.secpOffsetAddr;
    const auto entries = image.readU32LE(secp + 8);
    const auto headerLength = image.readU32LE(secp + 20);
    if (!entries || !headerLength)
        return fail(ConversionResult::NoSectionDirectory, Rule::PropertiesOutside);
    propListDict.clear();
    if (!setPropListDict(image, propListDict, *prop.secpOffsetAddr, *entries, *headerLength))
        return fail(ConversionResult::NoSectionDirectory, Rule::PropertiesOutside);
    if (propListDict.empty())
        return noTime(ConversionResult::NoProperties, Rule::NoProperties);

    const auto time = propListDict.find("TIME");
    if (time == propListDict.end())
        return noTime(ConversionResult::NoTimeProperty, Rule::NoTimeProperty);
    decision.time = time->second;
    decision.propTime = leadingNumber(decision.time.VALUE);

    Rule exifRule = Rule::None;
    auto exif = readExifDateTime(image, pauses, &exifRule);
    if (const auto *code = std::get_if<ConversionResult>(&exif))
        return fail(*code, exifRule);
    decision.exif = std::get<ExifDateTime>(std::move(exif));

    // Plain floating-point comparisons: a NaN TIME value equals nothing.
    if (decision.exif.seconds == 0)
        return fail(ConversionResult::ExifDateInvalid, Rule::ExifDateNotADate);
    if (decision.exif.seconds == decision.propTime) {
        decision.result = ConversionResult::AlreadyCorrect;
        return decision;
    }
    decision.result = ConversionResult::Corrected;
    return decision;
}

std::optional<TimePatch> planTimePatch(const CorrectionDecision &decision, const FileImage &image)
{
    if (decision.time.VALUE.size() != timeDigits || !image.hasBytes(decision.time.VALUE_START_ADDR, timePatchBytes))
        return std::nullopt;
    const double truncated = std::trunc(decision.exif.seconds);
    // No date outside 2008 ... 2106-02-07 06:28:15 gets here: the reader
    // refuses the others. Refusing is still better than writing another
    // moment, or shifting the value.
    if (!(truncated >= 0 && truncated <= latestStorableTime))
        return std::nullopt;
    const auto n = static_cast<std::uint32_t>(truncated);
    std::string digits = std::to_string(n);
    if (digits.size() != timeDigits)
        return std::nullopt;
    return TimePatch{decision.time.VALUE_START_ADDR, n, std::move(digits)};
}

void applyTimePatch(FileImage &image, const TimePatch &patch)
{
    std::uint8_t units[timePatchBytes] = {};
    for (std::size_t i = 0; i < timeDigits; ++i)
        units[2 * i] = static_cast<std::uint8_t>(patch.digits[i]);
    image.overwrite(patch.valueAddress, units);
}

// A path found to name another file than the one that was opened (a link
// or another file put there by someone who can write the folder) is refused:
// found before the Trash step, nothing has happened to the file yet, and the
// refusal is the Trash step's, 402; found before the final rename, the
// corrected copy is what cannot be put in place, 506. Either way the file
// that was opened, and whatever now stands at the path, stay as they are.
ConversionResult X3FDateConverter::convertX3FDate(const std::string &path, PropertyList &propListDict,
                                                  const std::atomic<bool> &backupEnabled)
{
    ConversionOutcome outcome;
    return convertX3FDate(path, propListDict, backupEnabled, outcome);
}

ConversionResult X3FDateConverter::convertX3FDate(const std::string &path, PropertyList &propListDict,
                                                  const std::atomic<bool> &backupEnabled, ConversionOutcome &outcome)
{
    outcome = {};
    auto opened = _files.open(path, outcome.cause);
    if (const auto *denied = std::get_if<ConversionResult>(&opened)) {
        outcome.result = *denied;
        return outcome.result;
    }
    const std::unique_ptr<OpenedFile> file = std::get<std::unique_ptr<OpenedFile>>(std::move(opened));

    bool backupMade = false;
    const auto fail = [&](ConversionResult code, const FailureCause &cause) {
        outcome.result = code;
        outcome.cause = cause;
        // A backup this run made is a whole copy of the file, which is
        // still at its path as it was: the very backup a later run would
        // make again, and, once it has its name, perhaps already another
        // run's. It stays, and the outcome says where.
        if (backupMade)
            outcome.keptBackup = file->keepBackup();
        return code;
    };

    {
        FailureCause readFailure;
        FileImage image = file->read(readFailure);
        const CorrectionDecision decision = decideOnWhatWasRead(image, propListDict, _pauses, readFailure);
        outcome.currentValue = decision.time.VALUE;
        if (decision.result != ConversionResult::Corrected) {
            outcome.result = decision.result;
            // Bytes that could not be read are no content to judge.
            outcome.cause = readFailure.known() ? readFailure : decision.cause;
            return outcome.result;
        }

        // Planned before the backup, so that a file whose backup fails still
        // tells the date it was due; the TIME value is judged after it, in
        // the order the inspection predicts.
        const auto patch = planTimePatch(decision, image);
        outcome.patch = patch;
        if (backupEnabled.load()) {
            FailureCause backupFailure;
            const OpenedFile::Backup backup = file->makeBackup(image, backupFailure);
            if (backup == OpenedFile::Backup::Failed)
                return fail(ConversionResult::BackupOrTrashFailed, backupFailure);
            backupMade = backup == OpenedFile::Backup::Made;
        }

        if (!patch)
            return fail(ConversionResult::TimeValueMalformed,
                        FailureCause::refusedBy(FailureCause::Rule::TimeValueNotTenDigits));

        // Nothing reads the file as it was from here on, so the loaded image
        // itself takes the patch: a second whole copy would only double the
        // memory and the time.
        applyTimePatch(image, *patch);
        file->noteNewTime(patch->valueAddress, patch->digits);
        // The corrected bytes are written in full before the file's Trash
        // entry is made, so a full disk never leaves anything half done; they
        // are on disk before they replace the file.
        if (const Result<void> prepared =
                file->prepareReplacement(image, ChangedRange{patch->valueAddress, timePatchBytes});
            !prepared)
            return fail(ConversionResult::WriteFailed, prepared.cause());
    }

    if (const Result<void> trashed = file->moveToTrash(); !trashed)
        return fail(ConversionResult::BackupOrTrashFailed, trashed.cause());
    if (const Result<void> committed = file->commit(); !committed)
        return fail(ConversionResult::WriteFailed, committed.cause());
    outcome.result = ConversionResult::Corrected;
    return outcome.result;
}

// The access checks are a prediction: what the user may write can change
// before the run, which asks again at each step.
ConversionOutcome X3FDateConverter::inspectX3FDate(const std::string &path, PropertyList &propListDict,
                                            bool backupEnabled)
{
    using Step = FailureCause::Step;
    ConversionOutcome inspection;
    auto opened = _files.openForReading(path, inspection.cause);
    if (const auto *denied = std::get_if<ConversionResult>(&opened)) {
        inspection.result = *denied;
        return inspection;
    }
    OpenedFile &file = *std::get<std::unique_ptr<OpenedFile>>(opened);
    // The run's opening refuses a file it may not write before reading it.
    const OpenedFile::WriteAccess access = file.writeAccess();
    if (access.file) {
        inspection.result = ConversionResult::NotWritable;
        inspection.cause = FailureCause{Step::Open, access.file, FailureCause::Rule::None};
        return inspection;
    }
    FailureCause readFailure;
    const FileImage image = file.read(readFailure);
    const CorrectionDecision decision = decideOnWhatWasRead(image, propListDict, _pauses, readFailure);
    inspection.result = decision.result;
    inspection.cause = readFailure.known() && decision.result != ConversionResult::Corrected ? readFailure
                                                                                              : decision.cause;
    inspection.currentValue = decision.time.VALUE;
    if (decision.result != ConversionResult::Corrected)
        return inspection;
    // The steps in the run's order: the backup, the TIME value's check,
    // the corrected copy. The folder stops the first that writes in it; a
    // backup whose name is taken writes nothing, as the run leaves that
    // entry alone and goes on.
    const auto folderRefuses = [&](ConversionResult code, Step step) {
        inspection.result = code;
        inspection.cause = FailureCause{step, access.folder, FailureCause::Rule::FolderNotWritable};
        return inspection;
    };
    // Planned first, so that a file its folder keeps from being corrected
    // still shows the date it would be given.
    inspection.patch = planTimePatch(decision, image);
    if (backupEnabled && access.folder && !access.backupNameTaken)
        return folderRefuses(ConversionResult::BackupOrTrashFailed, Step::BackupCopy);
    if (!inspection.patch) {
        inspection.result = ConversionResult::TimeValueMalformed;
        inspection.cause = FailureCause::refusedBy(FailureCause::Rule::TimeValueNotTenDigits);
        return inspection;
    }
    if (access.folder)
        return folderRefuses(ConversionResult::WriteFailed, Step::TemporaryFile);
    return inspection;
}

} // namespace x3f
