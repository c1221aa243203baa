"""Makes the Wine prefix that the Wine tests of one build share: prepare_prefix.py PREFIX."""
import sys

import wine_session

wine_session.prepare(sys.argv[1])
