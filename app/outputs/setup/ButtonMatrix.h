#pragma once
// The state of a matrix of radio or toggle cells as the output-setup tabs read and set it:
// rows x columns of integer values and titles, and the selected cell. The tab's interface
// shows it; clicks come back through the tab's matrixUsed.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

class ButtonMatrix : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<ButtonMatrix> make(int rows, int columns) { return makeObject<ButtonMatrix>(rows, columns); }

    int numberOfRows() const { return rows_; }
    int numberOfColumns() const { return columns_; }
    void addRow() { resize(rows_ + 1); }
    void removeRow(int row) {
        if (row < 0 || row >= rows_) return;
        cells_.erase(cells_.begin() + row * columns_, cells_.begin() + (row + 1) * columns_);
        --rows_;
        if (selectedRow_ >= rows_) selectedRow_ = rows_ - 1;
    }
    // 0 for a cell that does not exist.
    int64_t intValue(int row, int column) const {
        const Cell* c = cell(row, column);
        return c ? c->value : 0;
    }
    void setIntValue(int row, int column, int64_t value) {
        if (Cell* c = cell(row, column)) c->value = value;
    }
    std::string title(int row, int column) const {
        const Cell* c = cell(row, column);
        return c ? c->title : std::string();
    }
    void setTitle(int row, int column, const std::string& title) {
        if (Cell* c = cell(row, column)) c->title = title;
    }
    int selectedRow() const { return selectedRow_; }
    int selectedColumn() const { return selectedColumn_; }
    // Radio behaviour: the selected cell is on, every other cell off.
    void selectCell(int row, int column) {
        if (!cell(row, column)) return;
        selectedRow_ = row;
        selectedColumn_ = column;
        for (auto& c : cells_) c.value = 0;
        cell(row, column)->value = 1;
    }
    // The values of every cell, row by row.
    std::vector<int64_t> cellValues() const {
        std::vector<int64_t> values;
        for (const auto& c : cells_) values.push_back(c.value);
        return values;
    }

protected:
    ButtonMatrix(int rows, int columns) : columns_(columns) { resize(rows); }

private:
    struct Cell {
        int64_t value = 0;
        std::string title;
    };
    void resize(int rows) {
        rows_ = rows;
        cells_.resize(size_t(rows_) * size_t(columns_));
    }
    Cell* cell(int row, int column) {
        if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return nullptr;
        return &cells_[size_t(row) * size_t(columns_) + size_t(column)];
    }
    const Cell* cell(int row, int column) const { return const_cast<ButtonMatrix*>(this)->cell(row, column); }

    int rows_ = 0;
    int columns_;
    std::vector<Cell> cells_;
    int selectedRow_ = -1;
    int selectedColumn_ = -1;
};
