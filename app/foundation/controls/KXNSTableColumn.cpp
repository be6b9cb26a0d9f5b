/*
 * Builds a column whose header cell starts with title(), which is readable because the base class
 * is constructed first.
 */
#include "app/foundation/controls/KXNSTableColumn.h"

Ref<KXNSTableColumn> KXNSTableColumn::initWithIdentifier(const std::string& identifier) {
    return makeObject<KXNSTableColumn>(identifier);
}

KXNSTableColumn::KXNSTableColumn(std::string identifier)
    : ui::TableColumn(std::move(identifier)), headerCell_(KXNSTableHeaderCell::initTextCell(title())) {}
