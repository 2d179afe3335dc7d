// Placeholder until the online pages land.
#include "ui/onlinepages.h"
void openOnlinePage() {}
void onlineServerAction() {}
