#pragma once
// The dedicated-source table of the MIDI and OSC sections: stable published names under which
// the messages of one incoming address appear ("/Dedicated MIDI/<name>"), learnt from the next
// message that arrives, renamed and removed in the table. The manager keeps the dictionary
// (key = the address below the home node, value = the published name) and its persistence.
//
// Learning: the managers post the detect notification on their receive threads; the handler
// only hops to the main thread, where the first notification is taken and the rest ignored,
// so the address space and the dictionary are changed on the main thread alone. Keys are kept
// with one leading slash and no trailing one, the form incoming addresses have.

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/TableView.h"

class DedicatedSourcesTable : public Object, public ui::TableViewDataSource {
    friend struct ::ObjectFactory;

public:
    struct Manager {
        std::function<Value::Dictionary()> dict;
        std::function<void(const Value::Dictionary&)> setDict;
        std::function<std::string()> uniqueName;
        std::function<void()> save;
    };
    // The four operations on a manager that has them (the MIDI and OSC managers), held weakly.
    template <class M>
    static Manager managerOf(const Ref<M>& manager, const std::string& fallbackName) {
        WeakRef<M> weak = manager;
        return {[weak] {
                    auto m = weak.lock();
                    return m ? m->dedicatedSourcesDict() : Value::Dictionary();
                },
                [weak](const Value::Dictionary& d) {
                    if (auto m = weak.lock()) m->setDedicatedSourcesDict(d);
                },
                [weak, fallbackName] {
                    auto m = weak.lock();
                    return m ? m->getUniqueDedicatedName() : fallbackName;
                },
                [weak] {
                    if (auto m = weak.lock()) m->saveDedicatedToDefaults();
                }};
    }
    struct Row {
        std::string publishedName, key;
    };
    // home: "MIDI" or "OSC"; detectNotification: the learning notification of that manager;
    // skipDedicated: a notification for an address that already has a name keeps the learn
    // pending (the OSC table does so).
    static Ref<DedicatedSourcesTable> make(Ref<OSCAddressSpace> space, std::string home, std::string detectNotification,
                                           bool skipDedicated, Manager manager);
    void prepareToBeDeleted() override;

    const std::string& top() const { return top_; }
    void startLearning();
    void stopDetecting();
    bool learning() const { return bool(learnToken_); }
    // What the learn does with a node on the main thread: the first one is taken.
    void takeDetectedNode(const Ref<OSCNode>& node);

    void prepTableData();
    const std::vector<Row>& rows() const { return rows_; }
    void deleteRow(long row);
    // Cell edits: "publishedName" or the key column.
    void editKey(long row, const std::string& typed);
    void editName(long row, const std::string& typed);

    Ref<ui::TableView> tableView;
    long numberOfRowsInTableView(ui::TableView*) override { return long(rows_.size()); }
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;

protected:
    DedicatedSourcesTable(Ref<OSCAddressSpace> space, std::string home, std::string detect, bool skip, Manager manager);

private:
    void changed(const Value::Dictionary& dict);
    std::string homeAddress(const std::string& key) const { return "/" + home_ + key; }
    std::string topAddress(const std::string& name) const { return "/" + top_ + "/" + name; }

    Ref<OSCAddressSpace> space_;
    std::string home_, top_, detect_;
    bool skipDedicated_;
    Manager manager_;
    NotificationToken learnToken_;
    std::vector<Row> rows_;
};
