import os
import sys

# Test helpers (record writers, decoders, the engine's C calls) live in
# helpers/; tests import them by their bare names.
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "helpers"))
