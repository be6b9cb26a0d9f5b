/*
 * Builds preloaded movie holders and installs a KXAVFFile factory that returns a newly made one on
 * every call.
 */
#include "app/players/sources/movie/PreloadedMovieHolder.h"

#include "app/library/kinds/KXAVFFile.h"

Ref<PreloadedMovieHolder> PreloadedMovieHolder::make() { return makeObject<PreloadedMovieHolder>(); }

void PreloadedMovieHolder::installAsPreloadedHolderFactory() {
    KXAVFFile::playerHolderFactory.install([] { return KXAVFFile::HolderRef(PreloadedMovieHolder::make()); });
}
