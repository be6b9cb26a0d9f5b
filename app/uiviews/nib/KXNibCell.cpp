/*
 * Filters a builder archive down to the settings a control asks for, so that entries of the wrong
 * kind never reach it.
 */
#include "app/uiviews/nib/KXNibCell.h"

#include <cmath>

Ref<KXNibCell> KXNibCell::initWithCoder(const Value& archive, std::initializer_list<const char*> stringKeys,
                                        std::initializer_list<const char*> numberKeys) {
    Ref<KXNibCell> cell = make();
    // The cell then holds an empty dictionary, not a null value.
    if (!archive.isDictionary()) return cell;
    Value::Dictionary dict;
    for (const char* key : stringKeys)
        if (const Value& v = archive[key]; v.isString()) dict[key] = v;
    for (const char* key : numberKeys)
        if (const Value& v = archive[key]; v.isNumber() && std::isfinite(v.toDouble())) dict[key] = v;
    cell->setCoderDict(Value(std::move(dict)));
    return cell;
}
