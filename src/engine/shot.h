// Firing: flight, push, knock-off, reload.
#pragma once

void fireShot();
