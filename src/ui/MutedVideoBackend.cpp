#include "ui/MutedVideoBackend.h"

#include <gst/gst.h>

namespace brisola::MutedVideoBackend {

void prepare()
{
    static const bool prepared = [] {
        GError *error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            // Then Qt's backend cannot start either, and the videos show nothing.
            g_clear_error(&error);
            return false;
        }
        // A device monitor starts only providers ranked above none.
        GList *providers =
            gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_DEVICE_PROVIDER_FACTORY);
        for (GList *item = providers; item; item = item->next)
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(item->data), GST_RANK_NONE);
        gst_plugin_feature_list_free(providers);
        return true;
    }();
    (void)prepared;
}

} // namespace brisola::MutedVideoBackend
