# the tool's source
