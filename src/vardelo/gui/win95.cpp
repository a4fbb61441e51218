// The Windows-95 look; filled in with the look's palette, fonts, icons and small widgets.
