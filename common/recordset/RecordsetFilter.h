#pragma once

#include "recordset/PersistedRecordset.h"

#include <QString>

#include <memory>
#include <vector>

namespace br {

// Compares texts without regard to case, Norwegian letters included: letters
// fold to one case and æ, ø and å sort after z, as the database's text
// collation does. Negative, 0 or positive.
int compareTextNoCase(const QString &a, const QString &b);

// LIKE without regard to case: * and % in the pattern stand for any run of
// characters (the empty one included).
bool likeNoCase(const QString &text, const QString &pattern);

// A parsed criteria text of PersistedRecordset::setFilter, bound to the
// recordset's fields.
class RecordsetFilter
{
public:
    // 3001 when the text does not parse or a value does not suit its field,
    // 3265 for an unknown field.
    static std::shared_ptr<const RecordsetFilter> parse(const QString &criteria, const PersistedRecordset &rs);

    bool matches(const std::vector<Value> &row) const;

    struct Node;
    ~RecordsetFilter();

private:
    RecordsetFilter() = default;
    std::unique_ptr<Node> m_root;
};

} // namespace br
