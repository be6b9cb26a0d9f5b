// The asset window's search and its edits of the video-effect library.

#include <algorithm>
#include <cctype>

#include "app/assets/AssetLibraryFile.h"
#include "app/assets/AssetMgrVidFX.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
// An unset text or an empty part never matches, although find alone would report an empty part at
// position 0. Both sides are lowercased, so "Glow Blur" contains "BLUR".
bool containsIgnoringCase(const std::optional<std::string>& text, const std::string& part) {
    if (!text || part.empty()) return false;
    auto lower = [](std::string s) {
        // tolower is defined only for unsigned char values and EOF, so each byte is taken as
        // unsigned; a plain char above 127 could arrive negative.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    return lower(*text).find(lower(part)) != std::string::npos;
}

int byName(const Ref<AssetRefVidFXChain>& a, const Ref<AssetRefVidFXChain>& b) { return a->nameCompare(*b); }
}  // namespace

void AssetMgrVidFX::listChanged() { NotificationCenter::defaultCenter().post(kVidFXListChangedNotification); }

// ---- search ------------------------------------------------------------------------------------

std::optional<std::string> AssetMgrVidFX::filterString() const {
    std::lock_guard lock(filterLock_);
    return filterString_;
}

// An empty text is stored as no filter at all; kept as an empty string it would match nothing and
// empty the table. The rows stay as they are until populateFilteredAssets runs again.
void AssetMgrVidFX::setFilterString(const std::string& text) {
    std::lock_guard lock(filterLock_);
    filterString_ = text.empty() ? std::nullopt : std::optional<std::string>(text);
}

void AssetMgrVidFX::setFilterMode(int mode) { filterMode_.store(mode); }

void AssetMgrVidFX::populateFilteredAssets() {
    // Text and mode are read once up front, so one pass judges every asset by the same filter even
    // if a setter runs meanwhile.
    const std::optional<std::string> text = filterString();
    const int mode = filterMode();
    std::vector<Ref<AssetRefVidFXChain>> kept;
    assetsInCat_->lockForEach([&](const Ref<AssetRefVidFXChain>& a) {
        bool keep = !text;
        if (text) {
            const bool name = containsIgnoringCase(a->name(), *text);
            const bool description = containsIgnoringCase(a->fxDescription(), *text);
            // With a text set, an unknown mode keeps nothing. In the combined mode an asset
            // without a description can still be kept through its name.
            keep = mode == kFilterNameOrDescription ? name || description
                   : mode == kFilterName            ? name
                   : mode == kFilterDescription     ? description
                                                    : false;
        }
        if (keep) kept.push_back(a);
    });
    filteredAssets_->lockReplaceWithObjectsFromArray(kept);
}

// ---- the category table --------------------------------------------------------------------------

bool AssetMgrVidFX::isDividerRow(int row) const {
    // The second divider moves with the favorites: it takes the row right after the last one, or
    // kFirstFavoriteRow itself when there are none.
    return row == 4 || row == int(favorites_->lockCount()) + kFirstFavoriteRow;
}

bool AssetMgrVidFX::isFavoriteRow(int row) const {
    return row >= kFirstFavoriteRow && row < kFirstFavoriteRow + int(favorites_->lockCount());
}

std::string AssetMgrVidFX::categoryRowTitle(int row) const {
    static const char* const fixed[] = {"Everything", "All FX", "All Chains", "All Enabled"};
    if (row >= 0 && row < 4) return fixed[row];
    if (isDividerRow(row)) return "";
    if (isFavoriteRow(row)) {
        Ref<Favorite> favorite = favorites_->lockObjectAtIndex(row - kFirstFavoriteRow);
        return favorite ? favorite->name().value_or("") : "";
    }
    const std::vector<std::string> categories = this->categories();
    // The 6 stands for the four fixed rows and the two dividers, so with 2 favorites row 8 is
    // categories[0]. A result outside the list gives an empty title.
    const int category = row - int(favorites_->lockCount()) - 6;
    return category >= 0 && category < int(categories.size()) ? categories[size_t(category)] : "";
}

bool AssetMgrVidFX::renameFavoriteAtRow(int row, const std::string& name) {
    if (!isFavoriteRow(row) || name.empty() || favoriteNameInUse(name)) return false;
    Ref<Favorite> favorite = favorites_->lockObjectAtIndex(row - kFirstFavoriteRow);
    if (!favorite) return false;
    favorite->setName(name);
    listChanged();
    return true;
}

// ---- the asset table ---------------------------------------------------------------------------

bool AssetMgrVidFX::renameAssetAtRow(long row, const std::string& name) {
    Ref<AssetRefVidFXChain> asset = row >= 0 ? filteredAssets_->lockObjectAtIndex(row) : nullptr;
    if (!asset || !asset->deletable() || name.empty() || assetNameInUse(name)) return false;
    asset->setName(name);
    listChanged();
    return true;
}

void AssetMgrVidFX::setAssetEnabledAtRow(long row, bool enabled) {
    Ref<AssetRefVidFXChain> asset = row >= 0 ? filteredAssets_->lockObjectAtIndex(row) : nullptr;
    if (!asset) return;
    asset->setEnabled(enabled);
    listChanged();
}

void AssetMgrVidFX::duplicateAssetsAtRows(const std::set<long>& rows) {
    std::vector<Ref<AssetRefVidFXChain>> copies;
    for (long row : rows) {
        Ref<AssetRefVidFXChain> source = filteredAssets_->lockObjectAtIndex(row);
        if (!source) continue;
        Ref<AssetRefVidFXChain> copy = AssetRefVidFXChain::create();
        // The snapshot also carries the source's type, deletable flag and name, so the setters
        // below must follow it or be overwritten. "Glow" becomes "Glow.copy", and a nameless
        // source gives ".copy".
        copy->loadSnapshot(source->createSnapshot());
        copy->setType(AssetRefVidFXChain::kSavedChainType);
        copy->setName(source->name().value_or("") + ".copy");
        copy->setDeletable(true);
        copy->setMissing(false);
        rawAssets_->lockAddObject(copy);
        favorites_->lockForEach([&](const Ref<Favorite>& favorite) {
            if (!favorite->lockContainsIdenticalPtr(source)) return;
            favorite->lockAddObject(copy);
            favorite->lockSortUsingComparator(byName);
        });
        copies.push_back(copy);
    }
    // Sorting and refilling wait until every row is copied, since the row numbers refer to
    // filteredAssets_ as it stood when the call began.
    if (copies.empty()) return;
    sortLists();
    populateAssetsInCat();
    listChanged();
}

void AssetMgrVidFX::deleteAssetsAtRows(const std::set<long>& rows) {
    // The assets are gathered before any removal, so every row is looked up in the unchanged
    // table. These refs also keep each asset alive while the lists drop it.
    std::vector<Ref<AssetRefVidFXChain>> gone;
    for (long row : rows)
        if (Ref<AssetRefVidFXChain> asset = filteredAssets_->lockObjectAtIndex(row); asset && asset->deletable())
            gone.push_back(asset);
    if (gone.empty()) return;
    for (const Ref<AssetRefVidFXChain>& asset : gone) {
        if (asset->inspected()) AssetRefVidFXChain::uninspectThisObject(asset);
        rawAssets_->lockRemoveIdenticalPtr(asset);
        favorites_->lockForEach([&](const Ref<Favorite>& favorite) { favorite->lockRemoveIdenticalPtr(asset); });
    }
    // The selection is a row number, which may name a different asset after the refill, so it is
    // cleared first.
    selectAssetRow(kNotFound);
    populateAssetsInCat();
    listChanged();
}

// Only the favorite loses the assets; they stay in rawAssets_. Nothing happens unless the selected
// category row is a favorite.
void AssetMgrVidFX::removeAssetsAtRowsFromSelectedFavorite(const std::set<long>& rows) {
    const int row = selectedCategoryRow();
    if (!isFavoriteRow(row)) return;
    Ref<Favorite> favorite = favorites_->lockObjectAtIndex(row - kFirstFavoriteRow);
    if (!favorite) return;
    std::vector<Ref<AssetRefVidFXChain>> leaving;
    for (long r : rows)
        if (Ref<AssetRefVidFXChain> asset = filteredAssets_->lockObjectAtIndex(r)) leaving.push_back(asset);
    for (const Ref<AssetRefVidFXChain>& asset : leaving) favorite->lockRemoveIdenticalPtr(asset);
    selectAssetRow(kNotFound);
    populateAssetsInCat();
}

void AssetMgrVidFX::deleteSelectedFavorite() {
    const int row = selectedCategoryRow();
    if (!isFavoriteRow(row)) return;
    Ref<Favorite> favorite = favorites_->lockObjectAtIndex(row - kFirstFavoriteRow);
    if (!favorite) return;
    // Only the grouping goes, and its assets stay in rawAssets_. The category selection is dropped
    // because its row number now belongs to the next favorite or the divider.
    favorites_->lockRemoveIdenticalPtr(favorite);
    selectCategoryRow(-1);
    listChanged();
}

void AssetMgrVidFX::cleanMissingAssets() {
    // The whole sweep runs under one write lock, hence the calls without the lock prefix inside
    // it. Walking a copy lets entries be removed without upsetting the loop.
    rawAssets_->writeLocked([&] {
        for (const Ref<AssetRefVidFXChain>& asset : rawAssets_->createArrayCopy())
            if (asset->missing()) rawAssets_->removeIdenticalPtr(asset);
    });
    populateAssetsInCat();
    listChanged();
}

void AssetMgrVidFX::setEnabledOfFilteredAssets(bool enabled) {
    filteredAssets_->lockForEach([&](const Ref<AssetRefVidFXChain>& asset) { asset->setEnabled(enabled); });
    listChanged();
}

bool AssetMgrVidFX::addAssetsToFavoriteRow(const std::vector<uint64_t>& ids, int row) {
    if (!isFavoriteRow(row)) return false;
    Ref<Favorite> favorite = favorites_->lockObjectAtIndex(row - kFirstFavoriteRow);
    if (!favorite) return false;
    bool added = false;
    for (uint64_t id : ids) {
        Ref<AssetRefVidFXChain> asset = assetWithID(id);
        // Unknown ids are skipped. Each asset is added before the next id is checked, so the ids
        // {7, 7} add one entry.
        if (!asset || favorite->lockContainsIdenticalPtr(asset)) continue;
        favorite->lockAddObject(asset);
        added = true;
    }
    if (!added) return false;
    favorite->lockSortUsingComparator(byName);
    populateAssetsInCat();
    listChanged();
    return true;
}
