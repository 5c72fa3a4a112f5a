#pragma once

#include "core/models/ClipboardSearchResult.h"
#include "core/models/NoteSummary.h"
#include "core/models/SearchResult.h"
#include "ui/windows/NoteListModel.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace quillarium::ui::windows {

// Turns what storage returns (note summaries, search hits, clipboard entries)
// into rows of the note list: the texts shown, the tooltip, the highlighted
// rich text of a hit. One builder serves one listing: it holds the locale's
// date format, which is costly to look up for every row.
class NoteRowBuilder {
public:
    NoteRowBuilder();

    NoteListRow note(const core::models::NoteSummary& summary) const;
    NoteListRow searchHit(const core::models::SearchResult& result) const;
    NoteListRow clipboardEntry(const core::models::ClipboardSearchResult& result) const;

    // The default locale's short date and time, in local time; empty when absent.
    QString date(const QDateTime& time) const;

    // The colour that marks search matches, in rows and in the editor.
    static QString highlightColor();

private:
    QLocale m_locale;
    QString m_format;
};

} // namespace quillarium::ui::windows
