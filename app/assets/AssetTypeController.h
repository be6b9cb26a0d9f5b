#pragma once
// The asset window's side of one asset kind's library: the category table (fixed rows, a
// divider, the favourites, and rows of the kind's own after them), the search over the selected
// category's assets, the asset table's rows and the edits both tables make. `AssetTypePanel` is
// what the window reads and commands, whatever the kind; `AssetTypeController<A>` holds the
// shared machinery, and each kind says only how it differs (its fixed rows, its own rows, its
// sort order, what a copy is, how an asset is inspected, its list-changed notification).
//
// Lists are read/write-locked arrays; a category's assets are taken under the read locks of the
// assets and the favourites, and the rows then under their own lock. The selections and the
// actions belong to the main thread.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/assets/AssetLibrary.h"
#include "app/effects/core/VidFXAssetRef.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UTF8.h"

class AssetTypePanel {
public:
    virtual ~AssetTypePanel() = default;

    // The search: a text (nullopt when empty) matched without regard to case against the name
    // or the description (mode 0), the name (1) or the description (2).
    enum FilterMode : int { kFilterNameOrDescription = 0, kFilterName = 1, kFilterDescription = 2 };
    // The window's buttons; a kind offers those it has.
    enum class Action {
        NewFavorite,
        DeleteFavorite,
        NewChain,
        Duplicate,
        Delete,
        Remove,
        CleanMissing,
        EnableAll,
        DisableAll,
        AllEffectsOn,
        AllEffectsOff
    };
    // What a row of the asset table shows; the description is its tool tip.
    struct AssetRow {
        std::string name;
        bool enabled = true, missing = false, deletable = false;
        std::string description;
    };

    virtual std::optional<std::string> filterString() const = 0;
    virtual void setFilterString(const std::string& text) = 0;
    virtual int filterMode() const = 0;
    virtual void setFilterMode(int mode) = 0;
    // Refills the asset rows from the selected category's assets.
    virtual void populateFilteredAssets() = 0;

    virtual int numberOfCategoryRows() const = 0;
    // "" for a divider, which cannot be selected.
    virtual std::string categoryRowTitle(int row) const = 0;
    virtual bool isDividerRow(int row) const = 0;
    virtual bool isFavoriteRow(int row) const = 0;
    virtual int selectedCategoryRow() const = 0;
    // Selects a row (-1 for none; dividers and rows past the end are refused), deselects the
    // assets and refills the rows.
    virtual void selectCategoryRow(int row) = 0;
    // A favourite is renamed unless the name is in use (its own included).
    virtual bool renameFavoriteAtRow(int row, const std::string& name) = 0;

    virtual long numberOfAssetRows() const = 0;
    virtual std::optional<AssetRow> assetRowAt(long row) const = 0;
    // A deletable asset is renamed unless the name is in use.
    virtual bool renameAssetAtRow(long row, const std::string& name) = 0;
    virtual void setAssetEnabledAtRow(long row, bool enabled) = 0;
    // The selected row (kNotFound for none); selecting one inspects its asset.
    virtual long selectedAssetRow() const = 0;
    virtual void selectAssetRow(long row) = 0;
    // Whether several asset rows may be selected and acted on at once.
    virtual bool allowsMultipleAssetRows() const = 0;

    // Drags: the first dragged asset row as kAssetRefDragType data (a keyed archive of its type,
    // name, resource and stored values, as effect chains take it); nullopt for no asset. A drop
    // of such data onto a favourite row adds the asset of this kind it names; anything else
    // (another kind's asset, data that is no such archive) is refused, the data with a log line.
    virtual std::optional<Value::Data> dragDataForAssetRows(const std::vector<long>& rows) const = 0;
    virtual bool dropAssetDataOnCategoryRow(const Value::Data& data, int row) = 0;

    virtual bool offers(Action action) const = 0;
    // Runs a button's action on the asset table's selected rows.
    virtual void perform(Action action, const std::set<long>& rows) = 0;
    // Posted (object nullptr) after every change of the list, a name, an enabled state or the
    // favourites.
    virtual const char* listChangedNotification() const = 0;
};

template <class A>
class AssetTypeController : public AssetLibrary<A>, public AssetTypePanel {
public:
    using Assets = typename AssetLibrary<A>::Assets;
    using Favorite = typename AssetLibrary<A>::Favorite;

    // The asset table's rows: the selected category's assets passed through the search.
    const Ref<Assets>& filteredAssets() const { return filteredAssets_; }

    std::optional<std::string> filterString() const override {
        std::lock_guard lock(filterLock_);
        return filterString_;
    }
    void setFilterString(const std::string& text) override {
        std::lock_guard lock(filterLock_);
        filterString_ = text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    int filterMode() const override { return filterMode_.load(); }
    void setFilterMode(int mode) override { filterMode_.store(mode); }
    void populateFilteredAssets() override {
        const std::optional<std::string> text = filterString();
        const int mode = filterMode();
        std::vector<Ref<A>> kept;
        assetsInCat_->lockForEach([&](const Ref<A>& a) {
            bool keep = !text;
            if (text) {
                const bool name = containsIgnoringCase(a->name(), *text);
                const bool description = containsIgnoringCase(a->fxDescription(), *text);
                keep = mode == kFilterNameOrDescription ? name || description
                       : mode == kFilterName            ? name
                       : mode == kFilterDescription     ? description
                                                        : false;
            }
            if (keep) kept.push_back(a);
        });
        filteredAssets_->lockReplaceWithObjectsFromArray(kept);
    }

    // ---- the category table
    int firstFavoriteRow() const { return int(fixedRowTitles().size()) + 1; }
    int numberOfCategoryRows() const override {
        const std::vector<std::string> own = ownRowTitles();
        return firstFavoriteRow() + favoriteCount() + (hasOwnRows() ? 1 + int(own.size()) : 0);
    }
    bool isDividerRow(int row) const override {
        return row == firstFavoriteRow() - 1 || (hasOwnRows() && row == firstFavoriteRow() + favoriteCount());
    }
    bool isFavoriteRow(int row) const override {
        return row >= firstFavoriteRow() && row < firstFavoriteRow() + favoriteCount();
    }
    std::string categoryRowTitle(int row) const override {
        const std::vector<std::string> fixed = fixedRowTitles();
        if (row >= 0 && row < int(fixed.size())) return fixed[size_t(row)];
        if (isDividerRow(row)) return "";
        if (Ref<Favorite> favorite = favoriteAtRow(row)) return favorite->name().value_or("");
        const std::vector<std::string> own = ownRowTitles();
        const int index = ownRowIndex(row);
        return index >= 0 && index < int(own.size()) ? own[size_t(index)] : "";
    }
    int selectedCategoryRow() const override { return selectedCategoryRow_.load(); }
    void selectCategoryRow(int row) override {
        if (isDividerRow(row) || row >= numberOfCategoryRows()) return;
        selectedCategoryRow_.store(row < 0 ? -1 : row);
        selectAssetRow(kNotFound);
        populateAssetsInCat();
    }
    // Refills the selected category's assets, sorted in the kind's order, then the rows.
    void populateAssetsInCat() {
        const int row = selectedCategoryRow();
        std::vector<Ref<A>> listed;
        const int fixed = int(fixedRowTitles().size());
        const int own = ownRowIndex(row);
        if (row >= 0 && row < fixed) {
            this->rawAssets_->lockForEach([&](const Ref<A>& a) {
                if (inFixedRow(row, *a)) listed.push_back(a);
            });
        } else if (Ref<Favorite> favorite = favoriteAtRow(row)) {
            listed = favorite->lockCreateArrayCopy();
        } else if (hasOwnRows() && own >= 0 && own < int(ownRowTitles().size())) {
            this->rawAssets_->lockForEach([&](const Ref<A>& a) {
                if (inOwnRow(size_t(own), *a)) listed.push_back(a);
            });
        }
        std::stable_sort(listed.begin(), listed.end(),
                         [this](const auto& a, const auto& b) { return compare(*a, *b) < 0; });
        assetsInCat_->lockReplaceWithObjectsFromArray(listed);
        populateFilteredAssets();
    }
    bool renameFavoriteAtRow(int row, const std::string& name) override {
        Ref<Favorite> favorite = favoriteAtRow(row);
        if (!favorite || name.empty() || favoriteNameInUse(name)) return false;
        favorite->setName(name);
        listChanged();
        return true;
    }

    // ---- the library file
    // Applies the library file (no notification), then sorts the assets and favourites.
    void loadLib() {
        if (std::optional<Value> library = this->readLib()) mergeLibrary(*library);
        this->sortLists();
    }
    // Applies a library dictionary; anything that is not one applies nothing.
    virtual void mergeLibrary(const Value& library) = 0;

    // ---- chains
    std::string getUniqueChainName() const {
        for (int i = 1;; ++i)
            if (std::string name = "Chain " + std::to_string(i); !this->assetNameInUse(name)) return name;
    }

    // The base itself when no asset bears it, else "<base> N" for the first N from 2 that none
    // does; nullopt for none.
    std::optional<std::string> getUniqueChainNameBasedOnString(const std::optional<std::string>& base) const {
        if (!base) return std::nullopt;
        if (!this->assetNameInUse(*base)) return base;
        for (int i = 2;; ++i)
            if (std::string name = *base + " " + std::to_string(i); !this->assetNameInUse(name)) return name;
    }

    // "<name>.copy", or "<name>.copy N" from 2 when that is in use: library files find their
    // records by name, so two copies of one name would share one record.
    std::string uniqueCopyName(const std::string& name) const {
        const std::string base = name + ".copy";
        if (!this->assetNameInUse(base)) return base;
        for (int i = 2;; ++i)
            if (std::string copy = base + " " + std::to_string(i); !this->assetNameInUse(copy)) return copy;
    }

    // ---- favourites
    std::string getUniqueFavoriteName() const {
        for (int i = 1;; ++i)
            if (std::string name = "Favorite " + std::to_string(i); !favoriteNameInUse(name)) return name;
    }
    bool favoriteNameInUse(const std::string& name) const { return this->favoriteNamed(name) != nullptr; }
    Ref<Favorite> createNewFavorite() {
        Ref<Favorite> favorite = Favorite::make();
        favorite->setName(getUniqueFavoriteName());
        this->favorites_->lockAddObject(favorite);
        asset_library_file::sortFavorites(*this->favorites_);
        return favorite;
    }
    // The selected favourite goes (nothing unless a favourite row is selected).
    void deleteSelectedFavorite() {
        Ref<Favorite> favorite = favoriteAtRow(selectedCategoryRow());
        if (!favorite) return;
        this->favorites_->lockRemoveIdenticalPtr(favorite);
        selectCategoryRow(-1);
        listChanged();
    }
    // A drop of assets (by ID) onto a favourite row; false when the row is none or it holds
    // them all already.
    bool addAssetsToFavoriteRow(const std::vector<uint64_t>& ids, int row) {
        Ref<Favorite> favorite = favoriteAtRow(row);
        if (!favorite) return false;
        bool added = false;
        for (uint64_t id : ids) {
            Ref<A> asset = this->assetWithID(id);
            if (!asset || favorite->lockContainsIdenticalPtr(asset)) continue;
            favorite->lockAddObject(asset);
            added = true;
        }
        if (!added) return false;
        sortFavorite(*favorite);
        populateAssetsInCat();
        listChanged();
        return true;
    }

    std::optional<Value::Data> dragDataForAssetRows(const std::vector<long>& rows) const override {
        Ref<A> asset = rows.empty() || rows.front() < 0 ? nullptr : filteredAssets_->lockObjectAtIndex(rows.front());
        if (!asset) return std::nullopt;
        VidFXAssetRef ref;
        ref.type = asset->type();
        ref.name = std::optional<std::string>(asset->name()).value_or("");
        ref.resourceName = std::optional<std::string>(asset->resourceName()).value_or("");
        ref.assetSnapDict = asset->assetSnapDict();
        return keyedarchive::archive(ref.toValue());
    }
    bool dropAssetDataOnCategoryRow(const Value::Data& data, int row) override {
        if (!isFavoriteRow(row)) return false;
        const std::optional<Value> root = keyedarchive::unarchive(data);
        const std::optional<VidFXAssetRef> ref =
            root ? VidFXAssetRef::fromValue(root->isArray() ? root->at(0) : *root) : std::nullopt;
        if (!ref) {
            KXLog("\t\terr: %s - refused a drop that holds no asset",
                  "-[AssetTypeController tableView:acceptDrop:row:dropOperation:]");
            return false;
        }
        Ref<A> asset = this->assetWithType(ref->type, ref->name);
        return asset && addAssetsToFavoriteRow({asset->uniqueID()}, row);
    }

    // ---- the asset table
    long numberOfAssetRows() const override { return long(filteredAssets_->lockCount()); }
    std::optional<AssetRow> assetRowAt(long row) const override {
        Ref<A> asset = row >= 0 ? filteredAssets_->lockObjectAtIndex(row) : nullptr;
        if (!asset) return std::nullopt;
        return AssetRow{asset->name().value_or(""), asset->enabled(), asset->missing(), asset->deletable(),
                        asset->fxDescription().value_or("")};
    }
    bool renameAssetAtRow(long row, const std::string& name) override {
        Ref<A> asset = row >= 0 ? filteredAssets_->lockObjectAtIndex(row) : nullptr;
        if (!asset || !asset->deletable() || name.empty() || this->assetNameInUse(name)) return false;
        asset->setName(name);
        listChanged();
        return true;
    }
    void setAssetEnabledAtRow(long row, bool enabled) override {
        Ref<A> asset = row >= 0 ? filteredAssets_->lockObjectAtIndex(row) : nullptr;
        if (!asset) return;
        asset->setEnabled(enabled);
        listChanged();
    }
    long selectedAssetRow() const override { return selectedAssetRow_.load(); }
    void selectAssetRow(long row) override {
        Ref<A> asset = row >= 0 ? filteredAssets_->lockObjectAtIndex(row) : nullptr;
        selectedAssetRow_.store(asset ? row : kNotFound);
        inspectAsset(asset);
    }
    // Copies (added to the favourites that hold their source), deletes (deletable assets only,
    // from every favourite too), removal from the selected favourite (posts nothing).
    void duplicateAssetsAtRows(const std::set<long>& rows) {
        bool copied = false;
        for (long row : rows)
            if (Ref<A> source = filteredAssets_->lockObjectAtIndex(row))
                copied = bool(addCopyWithoutNotice(source)) || copied;
        if (!copied) return;
        this->sortLists();
        populateAssetsInCat();
        listChanged();
    }
    // An inspector's Save As: a copy of source (copyOf) added to the list and to every favourite
    // that holds source, the rows refilled, the copy's row selected when it is listed (which
    // inspects it, none otherwise), the change posted. nullptr when the kind makes no copy.
    Ref<A> addCopyOf(const Ref<A>& source) {
        Ref<A> copy = source ? addCopyWithoutNotice(source) : nullptr;
        if (!copy) return nullptr;
        populateAssetsInCat();
        selectAssetRow(filteredAssets_->lockIndexOfIdenticalPtr(copy));
        listChanged();
        return copy;
    }
    void deleteAssetsAtRows(const std::set<long>& rows) {
        std::vector<Ref<A>> gone;
        for (long row : rows)
            if (Ref<A> asset = filteredAssets_->lockObjectAtIndex(row); asset && asset->deletable())
                gone.push_back(asset);
        if (gone.empty()) return;
        for (const Ref<A>& asset : gone) {
            uninspectAsset(asset);
            this->rawAssets_->lockRemoveIdenticalPtr(asset);
            this->favorites_->lockForEach(
                [&](const Ref<Favorite>& favorite) { favorite->lockRemoveIdenticalPtr(asset); });
        }
        selectAssetRow(kNotFound);
        populateAssetsInCat();
        listChanged();
    }
    void removeAssetsAtRowsFromSelectedFavorite(const std::set<long>& rows) {
        Ref<Favorite> favorite = favoriteAtRow(selectedCategoryRow());
        if (!favorite) return;
        std::vector<Ref<A>> leaving;
        for (long r : rows)
            if (Ref<A> asset = filteredAssets_->lockObjectAtIndex(r)) leaving.push_back(asset);
        for (const Ref<A>& asset : leaving) favorite->lockRemoveIdenticalPtr(asset);
        selectAssetRow(kNotFound);
        populateAssetsInCat();
    }
    void cleanMissingAssets() {
        this->rawAssets_->writeLocked([&] {
            for (const Ref<A>& asset : this->rawAssets_->createArrayCopy())
                if (asset->missing()) this->rawAssets_->removeIdenticalPtr(asset);
        });
        populateAssetsInCat();
        listChanged();
    }
    // Every asset the table shows.
    void setEnabledOfFilteredAssets(bool enabled) {
        filteredAssets_->lockForEach([&](const Ref<A>& asset) { asset->setEnabled(enabled); });
        listChanged();
    }

    bool offers(Action action) const override {
        switch (action) {
            case Action::NewChain: return makesChains();
            case Action::AllEffectsOn:
            case Action::AllEffectsOff: return switchesChainEffects();
            default: return true;
        }
    }
    void perform(Action action, const std::set<long>& rows) override {
        if (!offers(action)) return;
        switch (action) {
            case Action::NewFavorite:
                createNewFavorite();
                populateFilteredAssets();
                listChanged();
                break;
            case Action::DeleteFavorite: deleteSelectedFavorite(); break;
            case Action::NewChain: newChain(); break;
            case Action::Duplicate: duplicateAssetsAtRows(rows); break;
            case Action::Delete: deleteAssetsAtRows(rows); break;
            case Action::Remove: removeAssetsAtRowsFromSelectedFavorite(rows); break;
            case Action::CleanMissing: cleanMissingAssets(); break;
            case Action::EnableAll: setEnabledOfFilteredAssets(true); break;
            case Action::DisableAll: setEnabledOfFilteredAssets(false); break;
            case Action::AllEffectsOn: setEffectsOfListedChainsOn(true); break;
            case Action::AllEffectsOff: setEffectsOfListedChainsOn(false); break;
        }
    }

protected:
    AssetTypeController(std::string path, const std::string& className) : AssetLibrary<A>(std::move(path), className) {}

    void listChanged() { NotificationCenter::defaultCenter().post(listChangedNotification()); }
    Ref<Favorite> favoriteAtRow(int row) const {
        return isFavoriteRow(row) ? this->favorites_->lockObjectAtIndex(row - firstFavoriteRow()) : nullptr;
    }

    // How the kinds differ. The fixed rows come first, then a divider, the favourites and, for
    // kinds with rows of their own, a second divider and those rows. Unless a kind says
    // otherwise: "Everything", "All FX" (not deletable), "All Chains" (deletable), "All Enabled".
    virtual std::vector<std::string> fixedRowTitles() const {
        return {"Everything", "All FX", "All Chains", "All Enabled"};
    }
    virtual bool inFixedRow(int row, const A& a) const {
        switch (row) {
            case 0: return true;
            case 1: return !a.deletable();
            case 2: return a.deletable();
            case 3: return a.enabled();
            default: return false;
        }
    }
    virtual bool hasOwnRows() const { return false; }
    virtual std::vector<std::string> ownRowTitles() const { return {}; }
    virtual bool inOwnRow(size_t index, const A& asset) const { return false; }
    // The order of a category's rows and of the favourites' members.
    virtual int compare(const A& a, const A& b) const { return a.nameCompare(b); }
    // The copy a duplicate adds; nullptr adds nothing.
    virtual Ref<A> copyOf(const A& source) = 0;
    // Shows the asset in its inspector; nullptr shows none.
    virtual void inspectAsset(const Ref<A>& asset) = 0;
    virtual void uninspectAsset(const Ref<A>& asset) = 0;
    virtual bool makesChains() const { return false; }
    // Kinds whose listed assets hold effect chains switch every effect in them on or off.
    virtual bool switchesChainEffects() const { return false; }
    virtual void setEffectsOfListedChainsOn(bool) {}
    virtual void newChain() {}

    // An empty, deletable chain named "Chain %d", put into the favourite of the selected row,
    // or into the first favourite (made when there is none, its row then selected). Posts
    // nothing; nullptr when there is no favourite to hold it.
    Ref<A> addNewChain(const Ref<A>& chain) {
        if (this->favorites_->lockCount() == 0) createNewFavorite();
        Ref<Favorite> target = favoriteAtRow(selectedCategoryRow());
        if (!target) {
            target = this->favorites_->lockFirstObject();
            if (!target) return nullptr;
            selectCategoryRow(firstFavoriteRow());
        }
        chain->setName(getUniqueChainName());
        chain->setDeletable(true);
        this->rawAssets_->lockAddObject(chain);
        target->lockAddObject(chain);
        sortFavorite(*target);
        return chain;
    }
    // The window's new-chain button: refills, selects the chain's row, posts.
    void showNewChain(const Ref<A>& chain) {
        populateAssetsInCat();
        if (chain) {
            const long row = filteredAssets_->lockIndexOfIdenticalPtr(chain);
            if (row != kNotFound) selectAssetRow(row);
        }
        listChanged();
    }
    // A saved chain of the given type holding the source's content, named as uniqueCopyName.
    Ref<A> savedCopy(const A& source, const Ref<A>& copy, int64_t type) const {
        copy->loadSnapshot(source.createSnapshot());
        copy->setType(type);
        copy->setName(uniqueCopyName(source.name().value_or("")));
        copy->setDeletable(true);
        copy->setMissing(false);
        return copy;
    }

    Ref<A> addCopyWithoutNotice(const Ref<A>& source) {
        Ref<A> copy = copyOf(*source);
        if (!copy) return nullptr;
        this->rawAssets_->lockAddObject(copy);
        this->favorites_->lockForEach([&](const Ref<Favorite>& favorite) {
            if (!favorite->lockContainsIdenticalPtr(source)) return;
            favorite->lockAddObject(copy);
            sortFavorite(*favorite);
        });
        return copy;
    }
    void sortFavorite(Favorite& favorite) const {
        favorite.lockSortUsingComparator([this](const Ref<A>& a, const Ref<A>& b) { return compare(*a, *b); });
    }

private:
    static bool containsIgnoringCase(const std::optional<std::string>& text, const std::string& part) {
        if (!text || part.empty()) return false;
        return utf8::folded(*text, true, false).find(utf8::folded(part, true, false)) != std::string::npos;
    }
    int favoriteCount() const { return int(this->favorites_->lockCount()); }
    int ownRowIndex(int row) const { return row - firstFavoriteRow() - favoriteCount() - 1; }

    Ref<Assets> assetsInCat_ = Assets::make();
    Ref<Assets> filteredAssets_ = Assets::make();
    mutable std::mutex filterLock_;
    std::optional<std::string> filterString_;
    std::atomic<int> filterMode_{kFilterNameOrDescription};
    std::atomic<int> selectedCategoryRow_{-1};
    std::atomic<long> selectedAssetRow_{kNotFound};
};
