#pragma once

#include <QString>

// The text of a results file before its breaks are made CR LF: the three
// heading lines, then the results list as it stands.
QString resultsFileText(const QString &when, const QString &results);

// The file name proposed for saving results made at `when`: the heading
// word and the date and time with ":" and spaces taken out, fit to be a
// file name.
QString proposedResultsName(const QString &when);
