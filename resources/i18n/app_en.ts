<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AppMenu</name>
    <message>
        <source>检查更新…</source>
        <translation>Check for Updates…</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>搜索此空间</source>
        <translation>Search This Space</translation>
    </message>
    <message>
        <source>搜索所有空间</source>
        <translation>Search All Spaces</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Zelvo Rozidedor 帮助</source>
        <translation>Zelvo Rozidedor Help</translation>
    </message>
    <message>
        <source>键盘快捷键</source>
        <translation>Keyboard Shortcuts</translation>
    </message>
    <message>
        <source>发送反馈…</source>
        <translation>Send Feedback…</translation>
    </message>
    <message>
        <source>重看新手引导</source>
        <translation>Replay Onboarding</translation>
    </message>
    <message>
        <source>暂存架已关闭</source>
        <translation>The shelf is turned off</translation>
    </message>
    <message>
        <source>重命名…</source>
        <translation>Rename…</translation>
    </message>
    <message>
        <source>批量重命名…</source>
        <translation>Batch Rename…</translation>
    </message>
    <message>
        <source>AI 重命名</source>
        <translation>AI Rename</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>导出全部</source>
        <translation>Export All</translation>
    </message>
    <message>
        <source>导出所选</source>
        <translation>Export Selection</translation>
    </message>
    <message>
        <source>导出当前组</source>
        <translation>Export Current Group</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>新建空间…</source>
        <translation>New Space…</translation>
    </message>
    <message>
        <source>添加文件…</source>
        <translation>Add Files…</translation>
    </message>
    <message>
        <source>添加文件到暂存架…</source>
        <translation>Add Files to Shelf…</translation>
    </message>
    <message>
        <source>显示暂存架</source>
        <translation>Show Shelf</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>在 Finder 中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>移到文件夹…</source>
        <translation>Move to Folder…</translation>
    </message>
    <message>
        <source>移出空间</source>
        <translation>Remove from Space</translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation>Move to Trash</translation>
    </message>
    <message>
        <source>空间设置…</source>
        <translation>Space Settings…</translation>
    </message>
    <message>
        <source>归档此空间</source>
        <translation>Archive This Space</translation>
    </message>
    <message>
        <source>已归档空间…</source>
        <translation>Archived Spaces…</translation>
    </message>
    <message>
        <source>按类型</source>
        <translation>By Type</translation>
    </message>
    <message>
        <source>按扩展名</source>
        <translation>By Extension</translation>
    </message>
    <message>
        <source>按修改日期</source>
        <translation>By Date Modified</translation>
    </message>
    <message>
        <source>更改目标文件夹…</source>
        <translation>Change Destination Folder…</translation>
    </message>
    <message>
        <source>不移动此组文件</source>
        <translation>Don&apos;t Move This Group&apos;s Files</translation>
    </message>
    <message>
        <source>恢复组位置</source>
        <translation>Restore Group Positions</translation>
    </message>
    <message>
        <source>收起全部组</source>
        <translation>Stow All Groups</translation>
    </message>
    <message>
        <source>检查待移动文件</source>
        <translation>Review Pending Moves</translation>
    </message>
    <message>
        <source>AI 整理</source>
        <translation>AI Organize</translation>
    </message>
    <message>
        <source>按规则整理</source>
        <translation>Organize by Rule</translation>
    </message>
    <message>
        <source>所选放进已有组</source>
        <translation>Put Selection into Existing Groups</translation>
    </message>
    <message>
        <source>所有散卡放进组</source>
        <translation>Put All Loose Cards into Groups</translation>
    </message>
    <message>
        <source>AI 分组</source>
        <translation>AI Group</translation>
    </message>
    <message>
        <source>按规则分组</source>
        <translation>Group by Rule</translation>
    </message>
    <message>
        <source>成组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>成组并起名</source>
        <translation>Group and Name</translation>
    </message>
    <message>
        <source>移到组</source>
        <translation>Move to Group</translation>
    </message>
    <message>
        <source>AI 拆分此组</source>
        <translation>AI Split This Group</translation>
    </message>
    <message>
        <source>按规则拆分</source>
        <translation>Split by Rule</translation>
    </message>
    <message>
        <source>解散组</source>
        <translation>Dissolve Group</translation>
    </message>
    <message>
        <source>对齐与分布</source>
        <translation>Align and Distribute</translation>
    </message>
    <message>
        <source>审阅并移动…</source>
        <translation>Review and Move…</translation>
    </message>
    <message>
        <source>隐藏详情</source>
        <translation>Hide Details</translation>
    </message>
    <message>
        <source>显示详情</source>
        <translation>Show Details</translation>
    </message>
    <message>
        <source>隐藏大纲</source>
        <translation>Hide Outline</translation>
    </message>
    <message>
        <source>显示大纲</source>
        <translation>Show Outline</translation>
    </message>
    <message>
        <source>隐藏历史</source>
        <translation>Hide History</translation>
    </message>
    <message>
        <source>显示历史</source>
        <translation>Show History</translation>
    </message>
    <message>
        <source>只显示所选的关联</source>
        <translation>Show Only Selected Associations</translation>
    </message>
    <message>
        <source>显示所有关联</source>
        <translation>Show All Associations</translation>
    </message>
    <message>
        <source>显示新建议</source>
        <translation>Show New Suggestions</translation>
    </message>
    <message>
        <source>展开/收起预览</source>
        <translation>Expand/Collapse Preview</translation>
    </message>
    <message>
        <source>并排对比</source>
        <translation>Compare Side by Side</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>实际大小</source>
        <translation>Actual Size</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>整理</source>
        <translation>Organize</translation>
    </message>
    <message>
        <source>窗口</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>关于 Zelvo Rozidedor</source>
        <translation>About Zelvo Rozidedor</translation>
    </message>
    <message>
        <source>设置…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>退出 Zelvo Rozidedor</source>
        <translation>Quit Zelvo Rozidedor</translation>
    </message>
    <message>
        <source>恢复移动</source>
        <translation>Restore Move</translation>
    </message>
    <message>
        <source>恢复移动到 %@</source>
        <translation>Restore Move to %@</translation>
    </message>
    <message>
        <source>左对齐</source>
        <translation>Align Left</translation>
    </message>
    <message>
        <source>水平居中</source>
        <translation>Align Centers Horizontally</translation>
    </message>
    <message>
        <source>右对齐</source>
        <translation>Align Right</translation>
    </message>
    <message>
        <source>顶部对齐</source>
        <translation>Align Top</translation>
    </message>
    <message>
        <source>垂直居中</source>
        <translation>Align Centers Vertically</translation>
    </message>
    <message>
        <source>底部对齐</source>
        <translation>Align Bottom</translation>
    </message>
    <message>
        <source>水平等间距</source>
        <translation>Distribute Horizontally</translation>
    </message>
    <message>
        <source>垂直等间距</source>
        <translation>Distribute Vertically</translation>
    </message>
    <message>
        <source>Zelvo Rozidedor 反馈（v%@）</source>
        <translation>Zelvo Rozidedor Feedback (v%@)</translation>
    </message>
    <message>
        <source>Zelvo Rozidedor 功能请求（v%@）</source>
        <translation>Zelvo Rozidedor Feature Request (v%@)</translation>
    </message>
    <message>
        <source>希望 Zelvo Rozidedor 支持：

%@
</source>
        <translation>I would like Zelvo Rozidedor to support:

%@
</translation>
    </message>
    <message>
        <source>组内排列</source>
        <translation>Arrange in Group</translation>
    </message>
    <message>
        <source>紧凑</source>
        <translation>Compact</translation>
    </message>
    <message>
        <source>按名称</source>
        <translation>By Name</translation>
    </message>
    <message>
        <source>自动排列</source>
        <translation>Arrange Automatically</translation>
    </message>
    <message>
        <source>恢复自动大小</source>
        <translation>Restore Automatic Size</translation>
    </message>
    <message>
        <source>无法归档此空间，请稍后重试。</source>
        <translation>This space could not be archived. Please try again later.</translation>
    </message>
    <message>
        <source>隐藏暂存架</source>
        <translation>Hide Shelf</translation>
    </message>
    <message>
        <source>打开 Zelvo Rozidedor</source>
        <translation>Open Zelvo Rozidedor</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>撤销 %@</source>
        <translation>Undo %@</translation>
    </message>
    <message>
        <source>重做</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>重做 %@</source>
        <translation>Redo %@</translation>
    </message>
    <message>
        <source>⌘</source>
        <translation>Ctrl+</translation>
    </message>
    <message>
        <source>⌥</source>
        <translation>Alt+</translation>
    </message>
    <message>
        <source>⇧</source>
        <translation>Shift+</translation>
    </message>
    <message>
        <source>空格</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>切换空间</source>
        <translation>Switch Space</translation>
    </message>
    <message>
        <source>画布</source>
        <translation>Canvas</translation>
    </message>
    <message>
        <source>命令栏</source>
        <translation>Command Bar</translation>
    </message>
    <message>
        <source>重命名（选中一张时）</source>
        <translation>Rename (one selected)</translation>
    </message>
    <message>
        <source>快速预览</source>
        <translation>Quick Preview</translation>
    </message>
    <message>
        <source>平移画布（按住）</source>
        <translation>Pan Canvas (hold)</translation>
    </message>
    <message>
        <source>打开命令栏</source>
        <translation>Open Command Bar</translation>
    </message>
    <message>
        <source>关闭浮层或取消选择</source>
        <translation>Close Overlay or Deselect</translation>
    </message>
    <message>
        <source>数据文件夹是只读的，改动无法保存：%@</source>
        <translation>The data folder is read-only; changes cannot be saved: %@</translation>
    </message>
    <message>
        <source>无法为“%@”创建空间：%@</source>
        <translation>Could not create a space for “%@”: %@</translation>
    </message>
    <message>
        <source>先打开一个空间</source>
        <translation>Open a space first</translation>
    </message>
    <message>
        <source>先选中至少两张卡片</source>
        <translation>Select at least two cards first</translation>
    </message>
    <message>
        <source>先选中一个组</source>
        <translation>Select a group first</translation>
    </message>
</context>
</TS>
