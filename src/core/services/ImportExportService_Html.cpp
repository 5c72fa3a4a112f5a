// Keeps HTML from outside within what QTextDocument reads in reasonable time.
//
// Qt's HTML reader spends time in proportion to the nesting depth for every
// element, inserts each image by moving a cursor through its whole paragraph,
// and touches every item of a list for each item added. So a few hundred
// kilobytes of "<b><b><b>...", "<img><img>..." or "<li>" stall the program
// for minutes, and deeply nested tables crash it. This pass follows the
// reader's own rules for where a tag starts and ends and which element it
// closes, tracks the chain of open elements the reader will build, and
// - leaves out start tags that would nest deeper than MaxDepth,
// - leaves out images once their work (paragraph length at each image) would
//   pass MaxImageWork,
// - splits a list after MaxListItems items into consecutive lists.
// The text between tags is kept; ordinary documents pass through unchanged.
//
// Where the reader's choice cannot be known for sure (an element under an
// element Qt does not know), the chain is kept deeper rather than shallower,
// and a paragraph longer rather than shorter, so the limits err on the side
// of leaving a tag out.

#include "core/services/ImportExportService.h"

#include <QStringView>

#include <vector>

namespace quillarium::core::services {

namespace {

constexpr qsizetype MaxDepth = 32;
// Each image costs work in proportion to the length of its paragraph so far.
constexpr qint64 MaxImageWork = qint64(1) << 22;
constexpr int MaxListItems = 256;

// The element kinds whose placement the reader decides by rule.
enum class Kind {
    Unknown, // a tag Qt does not know
    Other,   // any other known element
    Empty,   // br, hr, meta: never hold children
    Image,
    Paragraph,
    ListItem,
    List, // ul and ol
    DefinitionList,
    DefinitionTerm, // dt and dd
    Table,
    TableSection, // thead, tbody, tfoot
    Caption,
    Row,
    Cell, // td and th
    Head,
    Body, // body and qt
};

struct ElementInfo {
    Kind kind = Kind::Unknown;
    bool block = false;  // a block of the document, in Qt's sense
    bool hidden = false; // displays nothing (head, style, ...), nor does what it holds
};

ElementInfo elementInfo(const QString& name) {
    struct Entry {
        QStringView name;
        ElementInfo info;
    };
    static constexpr ElementInfo Inline{Kind::Other, false, false};
    static constexpr ElementInfo Block{Kind::Other, true, false};
    static constexpr ElementInfo Hidden{Kind::Other, false, true};
    static const Entry entries[] = {
        {u"a", Inline},
        {u"address", Inline},
        {u"b", Inline},
        {u"big", Inline},
        {u"blockquote", Block},
        {u"body", {Kind::Body, true, false}},
        {u"br", {Kind::Empty, false, false}},
        {u"caption", {Kind::Caption, true, false}},
        {u"center", Block},
        {u"cite", Inline},
        {u"code", Inline},
        {u"dd", {Kind::DefinitionTerm, true, false}},
        {u"dfn", Inline},
        {u"div", Block},
        {u"dl", {Kind::DefinitionList, true, false}},
        {u"dt", {Kind::DefinitionTerm, true, false}},
        {u"em", Inline},
        {u"font", Inline},
        {u"h1", Block},
        {u"h2", Block},
        {u"h3", Block},
        {u"h4", Block},
        {u"h5", Block},
        {u"h6", Block},
        {u"head", {Kind::Head, false, true}},
        {u"hr", {Kind::Empty, true, false}},
        {u"html", Inline},
        {u"i", Inline},
        {u"img", {Kind::Image, false, false}},
        {u"kbd", Inline},
        {u"li", {Kind::ListItem, true, false}},
        {u"link", Hidden},
        {u"meta", {Kind::Empty, false, true}},
        {u"nobr", Inline},
        {u"ol", {Kind::List, true, false}},
        {u"p", {Kind::Paragraph, true, false}},
        {u"pre", Block},
        {u"qt", {Kind::Body, true, false}},
        {u"s", Inline},
        {u"samp", Inline},
        {u"script", Hidden},
        {u"small", Inline},
        {u"span", Inline},
        {u"strong", Inline},
        {u"style", Hidden},
        {u"sub", Inline},
        {u"sup", Inline},
        {u"table", {Kind::Table, false, false}},
        {u"tbody", {Kind::TableSection, false, false}},
        {u"td", {Kind::Cell, true, false}},
        {u"tfoot", {Kind::TableSection, false, false}},
        {u"th", {Kind::Cell, true, false}},
        {u"thead", {Kind::TableSection, false, false}},
        {u"title", Hidden},
        {u"tr", {Kind::Row, false, false}},
        {u"tt", Inline},
        {u"u", Inline},
        {u"ul", {Kind::List, true, false}},
        {u"var", Inline},
    };
    for (const Entry& entry : entries) {
        if (entry.name == name)
            return entry.info;
    }
    return {};
}

// Whether the reader lets an element of `kind` stand directly inside one of
// `parent`; if not, it climbs until it finds a place that does.
bool allowedIn(Kind kind, Kind parent) {
    switch (kind) {
    case Kind::DefinitionTerm:
        return parent == Kind::DefinitionList;
    case Kind::Row:
        return parent == Kind::Table || parent == Kind::TableSection;
    case Kind::Cell:
        return parent == Kind::Row;
    case Kind::TableSection:
    case Kind::Caption:
        return parent == Kind::Table;
    case Kind::Body:
        return parent != Kind::Head;
    default:
        return true;
    }
}

// Tags after which the reader goes on in a new paragraph.
bool startsBlock(const ElementInfo& info) {
    switch (info.kind) {
    case Kind::List:
    case Kind::DefinitionList:
    case Kind::Table:
    case Kind::TableSection:
    case Kind::Row:
        return false; // what stands outside an item or cell joins the paragraph before
    default:
        return info.block;
    }
}

struct OpenElement {
    QString name;
    Kind kind = Kind::Unknown;
    bool block = false;
    bool hidden = false;
    // False when Qt may hide this element although the model does not (Qt
    // can carry "display nothing" over onto an element it does not know).
    bool displayCertain = true;
    // Where its start tag stands in the text (-1: invented by the reader),
    // and how many list items it holds directly.
    qsizetype tagStart = -1;
    qsizetype tagLength = 0;
    int listItems = 0;
};

class HtmlLimiter {
public:
    explicit HtmlLimiter(const QString& html)
        : m_text(html)
        , m_length(html.size()) {}

    QString run() {
        QString out;
        qsizetype copied = 0;
        while (m_pos < m_length) {
            if (m_text[m_pos] != u'<') {
                ++m_pos;
                ++m_blockLength;
                continue;
            }
            const qsizetype start = m_pos++;
            const bool keep = readTag(start);
            if (keep && m_insert.isEmpty())
                continue;
            out += QStringView(m_text).sliced(copied, start - copied);
            if (keep) {
                out += m_insert;
                m_insert.clear();
                copied = start;
            } else {
                copied = m_pos;
            }
        }
        if (copied == 0)
            return m_text;
        out += QStringView(m_text).sliced(copied);
        return out;
    }

private:
    bool hasPrefix(QChar c, qsizetype ahead = 0) const {
        return m_pos + ahead < m_length && m_text[m_pos + ahead] == c;
    }

    void eatSpace() {
        while (m_pos < m_length && m_text[m_pos].isSpace() &&
               m_text[m_pos] != QChar::ParagraphSeparator)
            ++m_pos;
    }

    // A possibly quoted word, as the reader delimits it. Entities are left
    // undecoded; `sawEntity` tells the caller one may be there.
    QString readWord(bool* sawEntity) {
        const qsizetype start = m_pos;
        QString word;
        if (hasPrefix(u'"')) {
            ++m_pos;
            while (m_pos < m_length) {
                const QChar c = m_text[m_pos++];
                if (c == u'"')
                    break;
                word += c;
            }
        } else if (hasPrefix(u'\'')) {
            ++m_pos;
            while (m_pos < m_length) {
                const QChar c = m_text[m_pos++];
                // The reader lets a backslash escape a single quote.
                if (c == u'\'' && m_text[m_pos - 2] != u'\\')
                    break;
                word += c;
            }
        } else {
            while (m_pos < m_length) {
                const QChar c = m_text[m_pos++];
                if (c == u'>' || (c == u'/' && hasPrefix(u'>')) || c == u'<' || c == u'=' ||
                    c.isSpace()) {
                    --m_pos;
                    break;
                }
                word += c;
            }
        }
        if (sawEntity && QStringView(m_text).sliced(start, m_pos - start).contains(u'&'))
            *sawEntity = true;
        return word;
    }

    void skipAttributes() {
        while (m_pos < m_length) {
            eatSpace();
            if (hasPrefix(u'>') || hasPrefix(u'/'))
                break;
            if (readWord(nullptr).isEmpty())
                break;
            eatSpace();
            if (hasPrefix(u'=')) {
                ++m_pos;
                eatSpace();
                readWord(nullptr);
            }
        }
    }

    // Reads the tag after the "<" at `tagStart`; false when it is to be left
    // out.
    bool readTag(qsizetype tagStart) {
        eatSpace();
        if (hasPrefix(u'!')) {
            ++m_pos;
            if (hasPrefix(u'-') && hasPrefix(u'-', 1)) {
                const qsizetype end = m_text.indexOf(QStringLiteral("-->"), m_pos + 2);
                m_pos = end >= 0 ? end + 3 : m_length;
            } else {
                skipPast(u'>');
            }
            return true;
        }
        if (hasPrefix(u'/')) {
            ++m_pos;
            bool sawEntity = false;
            const QString name = readWord(&sawEntity).toLower().trimmed();
            skipPast(u'>');
            // An entity could spell any name; nobody writes one there.
            if (sawEntity)
                return false;
            // Only an end tag that closes something ends a paragraph.
            if (closeElement(name) && startsBlock(elementInfo(name)))
                m_blockLength = 0;
            return true;
        }

        bool sawEntity = false;
        const QString name = readWord(&sawEntity).toLower();
        if (m_pos < m_length && m_text[m_pos].isSpace())
            skipAttributes();
        bool selfClosed = false;
        while (m_pos < m_length && m_text[m_pos] != u'>') {
            if (m_text[m_pos] == u'/')
                selfClosed = true;
            ++m_pos;
        }
        if (m_pos < m_length)
            ++m_pos;
        if (sawEntity)
            return false;
        // A tag without a name holds nothing; the reader treats it as text.
        if (name.isEmpty())
            return true;
        return openElement(name, selfClosed, tagStart);
    }

    void skipPast(QChar c) {
        while (m_pos < m_length) {
            if (m_text[m_pos++] == c)
                break;
        }
    }

    bool contains(Kind kind) const {
        for (const OpenElement& open : m_open) {
            if (open.kind == kind)
                return true;
        }
        return false;
    }

    // Where the reader puts a new element: the number of open elements that
    // stay open below it, and the table elements it invents for a stray row
    // or cell.
    qsizetype parentDepth(Kind kind, int* invented) const {
        qsizetype depth = static_cast<qsizetype>(m_open.size());
        *invented = 0;
        if (kind == Kind::Cell && !contains(Kind::Row)) {
            *invented = 2;
            return depth;
        }
        if (kind == Kind::Row && !contains(Kind::Table)) {
            *invented = 1;
            return depth;
        }
        if (kind == Kind::Paragraph) {
            // A paragraph closes the inline elements up to an enclosing
            // paragraph; only followed when the enclosing block is certain.
            qsizetype block = depth;
            while (block > 0 && !m_open[block - 1].block)
                --block;
            if (block > 0 && m_open[block - 1].kind == Kind::Paragraph &&
                m_open[block - 1].displayCertain)
                depth = block;
        }
        if ((kind == Kind::Paragraph || kind == Kind::ListItem) && depth > 0 &&
            m_open[depth - 1].kind == kind)
            --depth;
        while (depth > 0 && !allowedIn(kind, m_open[depth - 1].kind))
            --depth;
        return depth;
    }

    bool openElement(const QString& name, bool selfClosed, qsizetype tagStart) {
        const ElementInfo info = elementInfo(name);
        const bool holdsChildren =
            !selfClosed && info.kind != Kind::Empty && info.kind != Kind::Image;
        int invented = 0;
        const qsizetype depth = parentDepth(info.kind, &invented);
        if (depth + invented + (holdsChildren ? 1 : 0) > MaxDepth)
            return false;
        if (info.kind == Kind::Image) {
            if (m_imageWork + m_blockLength + 1 > MaxImageWork)
                return false;
            m_imageWork += ++m_blockLength;
        } else if (startsBlock(info)) {
            m_blockLength = 0;
        }

        if (info.kind == Kind::ListItem)
            splitLongList(depth);
        m_open.resize(static_cast<size_t>(depth));
        // Invented table elements are shown, and neither hide nor are blocks.
        if (invented == 2)
            m_open.push_back({QStringLiteral("table"), Kind::Table, false, false, true});
        if (invented >= 1) {
            m_open.push_back(
                invented == 2
                    ? OpenElement{QStringLiteral("tr"), Kind::Row, false, false, true}
                    : OpenElement{QStringLiteral("table"), Kind::Table, false, false, true});
        }
        if (!holdsChildren)
            return true;

        const OpenElement* parent = m_open.empty() ? nullptr : &m_open.back();
        OpenElement element{name, info.kind, false, info.hidden, true, tagStart, m_pos - tagStart};
        if (parent && parent->hidden)
            element.hidden = true;
        if (info.kind == Kind::Unknown)
            element.displayCertain = element.hidden && parent && parent->displayCertain;
        else
            element.displayCertain = info.hidden || !parent || parent->displayCertain;
        element.block = info.block && !element.hidden;
        m_open.push_back(std::move(element));
        return true;
    }

    // Qt's lists do work over all their items for every item added, so an
    // element that holds many items is closed and opened again with its own
    // start tag, which starts a new list of the same kind.
    void splitLongList(qsizetype depth) {
        if (depth == 0)
            return;
        OpenElement& holder = m_open[static_cast<size_t>(depth - 1)];
        if (holder.tagStart < 0 || ++holder.listItems <= MaxListItems)
            return;
        // The end tag has to close exactly this element.
        for (const QChar c : holder.name) {
            if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
                return;
        }
        for (size_t i = static_cast<size_t>(depth); i < m_open.size(); ++i) {
            if (m_open[i].name == holder.name)
                return;
        }
        m_insert = QStringLiteral("</") + holder.name + u'>';
        m_insert += QStringView(m_text).sliced(holder.tagStart, holder.tagLength);
        holder.listItems = 1;
    }

    // The reader closes the nearest open element of that name, and ignores
    // an end tag that matches none.
    bool closeElement(const QString& name) {
        for (size_t i = m_open.size(); i-- > 0;) {
            if (m_open[i].name == name) {
                m_open.resize(i);
                return true;
            }
        }
        return false;
    }

    const QString& m_text;
    const qsizetype m_length;
    qsizetype m_pos = 0;
    std::vector<OpenElement> m_open;
    qsizetype m_blockLength = 0; // characters since a tag that starts a block
    qint64 m_imageWork = 0;
    QString m_insert; // text to put before the tag just read
};

} // namespace

QString ImportExportService::shallowHtml(const QString& html) {
    return HtmlLimiter(html).run();
}

} // namespace quillarium::core::services
