import os
import sys

# Test helpers (record writers) live beside the tests.
sys.path.insert(0, os.path.dirname(__file__))
