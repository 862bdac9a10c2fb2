#pragma once

#include <QString>

namespace draw {

class ResultsList;

// The whole text of a results file written at `when`: the three heading
// lines, then each entry of the results on a line of its own, every line
// ending in CR LF. A break inside an entry or the time (CR, LF, or the
// paragraph and frame marks a text box breaks lines at) ends a line there,
// as it did when the results were a box's lines.
QString resultsFileText(const QString &when, const ResultsList &results);

// The file name proposed for saving results made at `when`: the heading
// word and the date and time with ":" and spaces taken out, fit to be a
// file name.
QString proposedResultsName(const QString &when);

} // namespace draw
