#pragma once

#include <QString>

namespace journal {

// What a check of a journal found: the draws as it lists them, and the
// first fault, if any.
struct Verdict
{
    enum Code { Sound = 0, Fault = 1, CannotRead = 2 };
    int code = Sound;
    QString report; // for standard output: the draws, one or two lines each
    QString fault;  // for standard error, a sentence; empty when sound
};

// Checks a journal for a notary or anyone else: each draw's list against the
// list kept beside the journal, or against `listPath` (a participant file,
// read as the import reads it) when given; each winner against its draw's
// list; and that nobody won twice in the event unless the lists held them
// twice. A draw whose list derives from the previous one is derived again
// and its hash checked. CannotRead when the journal or the list cannot be
// opened at all.
Verdict verifyJournal(const QString &journalPath, const QString &listPath = {});

// A list's fingerprint: the first eight hexadecimal digits of its SHA-256.
// The stage shows it under each draw, and the check prints it for each draw
// and for the list given, so that a photo of the stage can be held against
// the published list.
QString fingerprint(const QString &sha256);

} // namespace journal
